// Browser flows: the production bundle in Debian's Chromium (never a downloaded browser), served
// from loopback with the program's route fallback, the stand-in bridge in place of the native side
// and the stand-in web service in this process.
import fs from "node:fs";
import http from "node:http";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { chromium } from "playwright-core";
import { startSession } from "../../tools/standin/handlers/auth.mjs";
import { startStandin } from "../../tools/standin/lib/server.mjs";
import { COMPILED_BASE, FlowBridge } from "./bridge.mjs";
import { until, WAIT_MS } from "./wait.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
export const root = path.resolve(here, "../..");
const dist = path.join(root, "interface/dist");
export const shots = process.env.OSTREL_FLOW_SHOTS ?? path.join(root, "build/flow-shots");

const TYPES = { ".html": "text/html", ".js": "text/javascript", ".css": "text/css", ".woff2": "font/woff2", ".png": "image/png", ".svg": "image/svg+xml", ".json": "application/json", ".mjs": "text/javascript", ".wasm": "application/wasm" };

// Serves dist like the program's scheme: exact files, and the start page for route addresses.
function serveDist() {
  const server = http.createServer((req, res) => {
    const p = decodeURIComponent(new URL(req.url, "http://x").pathname);
    let file = path.join(dist, path.normalize(p));
    if (!file.startsWith(dist)) return res.writeHead(403).end();
    if (!fs.existsSync(file) || fs.statSync(file).isDirectory()) {
      if (path.extname(p)) return res.writeHead(404).end();
      file = path.join(dist, "index.html");
    }
    res.writeHead(200, { "content-type": TYPES[path.extname(file)] ?? "application/octet-stream" });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server)));
}

let browser;
let site;
// This run's stand-in folder (its certificates): another run's are never taken for this one's.
let standinDir;

export async function launch() {
  if (!fs.existsSync(path.join(dist, "index.html"))) throw new Error("interface/dist is not built: run make build");
  browser ??= await chromium.launch({
    executablePath: process.env.OSTREL_CHROMIUM ?? "/usr/bin/chromium",
    args: ["--no-sandbox", "--disable-gpu", "--disable-background-networking", "--disable-component-update", "--disable-sync", "--no-first-run", "--disable-dev-shm-usage"],
  });
  site ??= await serveDist();
  standinDir ??= fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-flows-standin-"));
  return browser;
}

export async function shutdown() {
  await browser?.close();
  site?.close();
  if (standinDir) fs.rmSync(standinDir, { recursive: true, force: true });
  browser = undefined;
  site = undefined;
  standinDir = undefined;
}

// One program start: a fresh profile, its own stand-in service and bridge.
// `motion`: "no-preference" for the motion a user sees, where the cost of it is what is measured.
export async function open({ seed = {}, theme, clock = false, viewport = { width: 1280, height: 800 }, motion = "reduce" } = {}) {
  await launch();
  const standin = await startStandin({
    port: 0,
    dir: standinDir,
    quiet: !process.env.OSTREL_FLOW_VERBOSE,
    // Upload addresses as the page sees the service; the route below brings them here.
    publicOrigin: COMPILED_BASE,
  });
  standin.caPem = fs.readFileSync(standin.certs.ca);
  const bridge = new FlowBridge({ standin });
  for (const [file, values] of Object.entries(seed)) bridge.seed(file, values);
  if (theme) bridge.seed("theme.json", { theme });
  // Reduced motion: the page's endless pulses would be drawn again every frame in software, which
  // on a two-core machine takes the time the checks need; no check reads a motion.
  const context = await browser.newContext({ viewport, ignoreHTTPSErrors: true, colorScheme: theme === "dark" ? "dark" : "light", reducedMotion: motion });
  // Every wait is for something the page will show; on a busy machine that takes far longer than
  // the browser driver's default half minute.
  context.setDefaultTimeout(WAIT_MS);
  // The page's own requests to the service (captcha widget, storage, analytics) reach this stand-in.
  await context.route(`${COMPILED_BASE}/**`, async (route) => {
    const url = route.request().url().replace(COMPILED_BASE, standin.url);
    const response = await route.fetch({ url });
    await route.fulfill({ response });
  });
  await bridge.attach(context);
  const page = await context.newPage();
  const messages = [];
  page.on("console", (m) => messages.push(`${m.type()}: ${m.text()}`));
  page.on("pageerror", (e) => messages.push(`pageerror: ${e.message}`));
  if (clock) await page.clock.install({ time: new Date("2026-03-02T09:00:00Z") });
  const base = `http://127.0.0.1:${site.address().port}`;
  return {
    page,
    context,
    standin,
    bridge,
    messages,
    base,
    goto: (p = "/index.html") => page.goto(base + p),
    async shot(name) {
      fs.mkdirSync(shots, { recursive: true });
      await page.screenshot({ path: path.join(shots, `${name}.png`) });
    },
    async close() {
      await context.close();
      await bridge.stop();
      await standin.close();
    },
  };
}

// Waits for what this process sees (the stand-in, the bridge, files).
export { until, WAIT_MS };

// Signs the demo user in on the stand-in directly and returns the cookie, as a stored session.
export function seedSession(standin, username = "demo") {
  const user = standin.state.users.find((u) => u.username === username);
  return `sessionid=${startSession(standin.state, user)}`;
}

// One program start around a test body; a failure keeps a screenshot and what the page said.
export async function flow(options, body) {
  const f = await open(options);
  try {
    await body(f);
  } catch (e) {
    await f.shot(`failed-${Date.now()}`).catch(() => {});
    e.message += `\npage said:\n${f.messages.join("\n")}`;
    throw e;
  } finally {
    await f.close();
  }
}

// The scanning page locks on entry for a user with a PIN: type the demo user's PIN on the lock screen.
export async function unlockWithPin(f, pin = "123456") {
  const lock = f.page.getByTestId("lock-screen");
  await lock.waitFor();
  await lock.getByTestId("lock-profile").click().catch(() => {});
  await lock.locator(".ant-otp input").first().click();
  await f.page.keyboard.type(pin);
  await lock.waitFor({ state: "detached" });
}
