// The road of scanned sheets through the real program, as a new user takes it: sign in with a
// one-time password from the stand-in service and set the unlock PIN.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { startStandin } from "../../tools/standin/lib/server.mjs";
import { startDriver, newSession } from "./webdriver.mjs";
import { check, fail, failed, waitFor } from "./checks.mjs";

const work = process.env.OSTREL_E2E_WORK;
const dataDir = path.join(process.env.XDG_DATA_HOME, "com.ostrel-desktop");
const launcher = path.resolve("tests/e2e/launch");
const shots = path.join(work, "..", `ostrel-road-shots-${process.pid}`);
fs.mkdirSync(shots, { recursive: true });
console.log(`road: screenshots in ${shots}`);

const standin = await startStandin({ port: 8000, dir: path.join(work, "road-standin"), quiet: true });
process.env.OSTREL_EXTRA_CA_FILE = standin.certs.ca;
process.env.OSTREL_CAPTCHA_ORIGIN = standin.url;
process.env.OSTREL_STORAGE_ORIGIN = standin.url;
const driver = await startDriver();
const user = standin.state.users[0];

const text = (s) => s.execute("return document.body ? document.body.innerText : ''");
const shows = (s, words) => async () => (await text(s)).includes(words);
// A click on the first button (or `selector`) whose text holds `words`.
const clickText = (s, words, selector = "button") =>
  s.execute(
    `const [words, selector] = arguments;
     const el = [...document.querySelectorAll(selector)].reverse().find((e) => e.textContent.includes(words) && e.offsetParent !== null);
     if (el) el.click();
     return !!el;`,
    [words, selector],
  );
async function press(s, words, selector) {
  await waitFor(`"${words}" to be there`, () => clickText(s, words, selector));
}
let step = 0;
async function shot(s, name) {
  step++;
  fs.writeFileSync(path.join(shots, `${String(step).padStart(2, "0")}-${name}.png`), Buffer.from(await s.screenshot(), "base64"));
}

let session;
try {
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, "theme.json"), JSON.stringify({ theme: "light" }));
  // A user who has never set an unlock PIN.
  user.pin = null;
  session = await newSession(driver, launcher, ["--automation"]);

  await check("a new user signs in with a one-time password and sets the unlock PIN", async () => {
    await press(session, "Continue with Email");
    await session.type("input[placeholder='Enter your registered email address']", user.email);
    await waitFor("the captcha token", shows(session, "Verified"));
    await shot(session, "sign-in");
    await press(session, "Send OTP on Email");
    await waitFor("the code to be sent", shows(session, "5 minutes"));
    await session.type(".ant-otp input", standin.state.lastOtp.get(user.email));
    await press(session, "Verify OTP");
    await waitFor("the signed-in pages", async () => (await session.execute("return location.pathname")).startsWith("/assessment"));
    await waitFor("the stored session", async () => fs.readFileSync(path.join(dataDir, "auth.json"), "utf8").includes("session_cookie"));

    await session.click("[data-testid=user-menu]");
    await press(session, "Set unlock PIN", "li");
    await waitFor("the PIN dialog", shows(session, "Set an unlock PIN"));
    await session.type(".ant-modal .ant-otp input", "246810");
    await session.type(".ant-modal .ant-form-item:nth-of-type(2) .ant-otp input", "246810");
    await shot(session, "set-pin");
    await press(session, "Set PIN", ".ant-modal button");
    await waitFor("the PIN to reach the service", async () => user.pin === "246810");
  });
} catch (e) {
  fail("the road", e);
} finally {
  if (session) {
    await session.closeWindow().catch(() => {});
    await session.end();
  }
  driver.stop();
  await standin.close();
}
console.log(failed() ? `e2e road: ${failed()} failed` : "e2e road: all passed");
process.exit(failed() ? 1 : 0);
