// The interface in the real program under Xvfb: start-up against the stand-in web service (HTTPS
// on localhost:8000, trusted through OSTREL_EXTRA_CA_FILE) to the sign-in page, and a restart with
// a stored session that reaches the signed-in pages with the stored cookie.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startStandin } from "../../tools/standin/lib/server.mjs";
import { startSession } from "../../tools/standin/handlers/auth.mjs";
import { startDriver, newSession } from "./webdriver.mjs";
import { check, fail, failed, sleep, waitFor } from "./checks.mjs";

const work = process.env.OSTREL_E2E_WORK;
const dataDir = path.join(process.env.XDG_DATA_HOME, "com.ostrel-desktop");
const launcher = path.resolve("tests/e2e/launch");
const shots = process.env.OSTREL_E2E_SHOTS;

const standin = await startStandin({ port: 8000, dir: path.join(work, "standin"), quiet: true });
process.env.OSTREL_EXTRA_CA_FILE = standin.certs.ca;
process.env.OSTREL_CAPTCHA_ORIGIN = standin.url;
const driver = await startDriver();

async function withProgram(body) {
  const session = await newSession(driver, launcher, ["--automation"]);
  try {
    await body(session);
  } finally {
    await session.closeWindow().catch(() => {});
    await session.end();
  }
}

const text = (session) => session.execute("return document.body ? document.body.innerText : ''");
const pathname = (session) => session.execute("return location.pathname");

async function screenshot(session, name) {
  if (!shots) return;
  fs.mkdirSync(shots, { recursive: true });
  fs.writeFileSync(path.join(shots, `${name}.png`), Buffer.from(await session.screenshot(), "base64"));
}

try {
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, "theme.json"), JSON.stringify({ theme: "light" }));

  await check("start-up without a session reaches the sign-in page", async () => {
    await withProgram(async (session) => {
      await waitFor("the splash", async () => (await text(session)).includes("Desktop"));
      await waitFor("the sign-in page", async () => (await text(session)).includes("Welcome back"));
      assert.equal(await pathname(session), "/login");
      await screenshot(session, "program-login");
      const [asked] = standin.log.entries({ path: "/v1/core/auth/" });
      assert.ok(asked, "the program asked the stand-in who is signed in");
      assert.match(asked.headers["user-agent"], /^Brevana Desktop\/0\.1\.9 \(linux [^;]+; [^)]+\)$/);
      assert.equal(asked.headers.cookie, undefined);
      // The captcha widget is the one outside script: the start page's policy lets it in.
      await session.execute(
        `const b = [...document.querySelectorAll("button")].find((e) => e.textContent.includes("Continue with Email")); b.click(); return !!b;`,
      );
      await waitFor("the captcha widget", async () => (await text(session)).includes("Verified"));
    });
  });

  await check("a stored session is sent back and lands on the first module's pages", async () => {
    standin.log.clear();
    const user = standin.state.users[0];
    const cookie = `sessionid=${startSession(standin.state, user)}`;
    fs.writeFileSync(path.join(dataDir, "auth.json"), JSON.stringify({ session_cookie: cookie }));
    fs.writeFileSync(path.join(dataDir, "theme.json"), JSON.stringify({ theme: "dark" }));
    await withProgram(async (session) => {
      await waitFor("the signed-in pages", async () => (await pathname(session)).startsWith("/assessment"));
      const asked = standin.log.entries({ path: "/v1/core/auth/" });
      assert.equal(asked[0].headers.cookie, cookie);
      assert.equal(await session.execute("return document.documentElement.className"), "dark");
      await screenshot(session, "program-signed-in-dark");
      // A reload on a route is a fresh start on that route: the guards keep the signed-in user there.
      const route = "/assessment/digital-evaluation/answer-sheet-scanning/?view=console";
      await session.execute(`const url = arguments[0]; setTimeout(() => { location.href = url; }, 0); return true;`, [route]);
      await waitFor("the scanning route", async () => (await session.execute("return location.pathname + location.search")) === route);
      await session.execute(`window.__before = true; setTimeout(() => location.reload(), 0); return true;`);
      await waitFor("the reload", async () => (await session.execute("return window.__before === undefined && !!document.querySelector('[data-testid=scanning-page]')")) === true);
      assert.equal(await session.execute("return location.pathname + location.search"), route);
    });
  });
} catch (e) {
  fail("setting up", e);
} finally {
  driver.stop();
  await standin.close();
}
console.log(failed() ? `e2e interface: ${failed()} failed` : "e2e interface: all passed");
process.exit(failed() ? 1 : 0);
