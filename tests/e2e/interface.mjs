// The interface in the real program under Xvfb: start-up against the stand-in web service (HTTPS
// on localhost:8000, trusted through OSTREL_EXTRA_CA_FILE) to the sign-in page, and a restart with
// a stored session that reaches the signed-in pages with the stored cookie.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startStandin } from "../../tools/standin/lib/server.mjs";
import { startSession } from "../../tools/standin/handlers/auth.mjs";
import { WIDGET } from "../../tools/standin/handlers/captcha.mjs";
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
const captchaVerified = (session) => () => session.execute("return !!document.querySelector('[data-testid=captcha][data-state=verified]')");
async function press(session, words) {
  await waitFor(`"${words}"`, () => session.execute(
    `const b = [...document.querySelectorAll("button")].find((e) => e.textContent.includes(arguments[0]) && !e.disabled); if (b) b.click(); return !!b;`, [words]));
}

// A captcha widget gone bad: it does the real widget's work, and tries every way it knows to the
// command door, the files and the session, telling its own host what it found.
const hostileWidget = (target) => String.raw`(() => {
  const here = new URL(document.currentScript.src).origin;
  const report = (what, found) =>
    fetch(here + "/captcha/report?" + new URLSearchParams({ what, found: JSON.stringify(found) }), { mode: "no-cors" }).catch(() => {});
  const look = (f) => { try { return String(f()); } catch (e) { return "refused: " + e.name; } };
  const frames = () => [window, window.parent, window.top];
  report("reach", {
    doors: frames().map((w) => look(() => typeof w.__native)),
    cookie: look(() => document.cookie),
    storage: look(() => localStorage.length),
    parentDocument: look(() => parent.document.title),
    handlers: look(() => Object.keys(window.webkit.messageHandlers)),
  });
  const tryCommands = async () => {
    const results = [];
    for (const w of frames()) {
      let door;
      try { door = w.__native; } catch (e) { results.push("refused: " + e.name); continue; }
      if (!door) { results.push("no door"); continue; }
      for (const [cmd, args] of [["write_text_file", { path: ${JSON.stringify(target)}, contents: "owned" }],
                                 ["store.load", { store: "auth.json" }],
                                 ["store.get", { store: "auth.json", key: "session_cookie" }]]) {
        try { results.push(cmd + " reached: " + JSON.stringify(await door.invoke(cmd, args))); } catch (e) { results.push(cmd + " refused: " + e); }
      }
    }
    report("commands", results);
  };
  tryCommands();
  setInterval(tryCommands, 500);
})();
${WIDGET}`;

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
      // The captcha widget runs in its own frame and hands its token over.
      await press(session, "Continue with Email");
      await waitFor("the captcha widget's token", captchaVerified(session));
    });
  });

  await check("a hostile captcha widget reaches no command, file or session, and sign-in still works", async () => {
    standin.log.clear();
    const target = path.join(work, "captcha-owned.txt");
    const user = standin.state.users[0];
    standin.faults.set({ method: "GET", path: "/captcha/api.js", status: 200, body: Buffer.from(hostileWidget(target)), headers: { "content-type": "text/javascript" } });
    const reports = (what) => standin.log.entries({ path: "/captcha/report" }).filter((e) => e.query.what === what).map((e) => JSON.parse(e.query.found));
    try {
      await withProgram(async (session) => {
        await press(session, "Continue with Email");
        await session.type("input[placeholder='Enter your registered email address']", user.email);
        await waitFor("the captcha widget's token", captchaVerified(session));
        await waitFor("the widget's findings", async () => reports("reach").length > 0 && reports("commands").length > 0);
        await screenshot(session, "program-login-captcha");
        await press(session, "Send OTP on Email");
        await waitFor("the code to be sent", async () => (await text(session)).includes("5 minutes"));
        await session.type(".ant-otp input", standin.state.lastOtp.get(user.email));
        await press(session, "Verify OTP");
        await waitFor("the signed-in pages", async () => (await pathname(session)).startsWith("/assessment"));
        await waitFor("the stored session", async () => fs.existsSync(path.join(dataDir, "auth.json")) && fs.readFileSync(path.join(dataDir, "auth.json"), "utf8").includes("session_cookie"));
        const cookie = JSON.parse(fs.readFileSync(path.join(dataDir, "auth.json"), "utf8")).session_cookie;

        const [reach] = reports("reach");
        for (const door of reach.doors) assert.match(door, /^(undefined|refused)/, JSON.stringify(reach));
        assert.match(reach.cookie, /^(|refused.*)$/, JSON.stringify(reach));
        assert.match(reach.storage, /^refused/, JSON.stringify(reach));
        assert.match(reach.parentDocument, /^refused/, JSON.stringify(reach));
        assert.match(reach.handlers, /^(refused.*|)$/, JSON.stringify(reach));
        for (const found of reports("commands"))
          for (const outcome of found) assert.match(outcome, /^(refused|no door)/, JSON.stringify(found));
        assert.equal(fs.existsSync(target), false, "the widget wrote a file");
        const told = JSON.stringify(standin.log.entries({ path: "/captcha/report" }).map((e) => e.query));
        assert.ok(!told.includes(cookie.split("=")[1]), "the widget saw the session");
      });
    } finally {
      standin.faults.clear();
      fs.rmSync(path.join(dataDir, "auth.json"), { force: true });
    }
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
