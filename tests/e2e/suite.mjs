// The desktop program end to end: page served from the embedded interface, commands through the
// bridge with their exact texts, the saved dark theme, folder events, and a clean exit.
import assert from "node:assert/strict";
import fs from "node:fs";
import http from "node:http";
import path from "node:path";
import { startDriver, newSession } from "./webdriver.mjs";

const work = process.env.OSTREL_E2E_WORK;
const dataDir = path.join(process.env.XDG_DATA_HOME, "com.ostrel-desktop");
const launcher = path.resolve("tests/e2e/launch");
const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Calls a command from the page; resolves {ok} or {err} with the page's own rejection value.
const INVOKE = `const [cmd, args, done] = arguments;
  window.__native.invoke(cmd, args).then((ok) => done({ ok }), (err) => done({ err }));`;

let failures = 0;
async function check(name, body) {
  try {
    await body();
    console.log(`ok   ${name}`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}\n     ${String(e.stack || e).split("\n").join("\n     ")}`);
  }
}

async function waitFor(what, probe, ms = 15000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    last = await probe().catch((e) => e);
    if (last === true) return;
    await sleep(100);
  }
  throw new Error(`timed out waiting for ${what}; last saw ${JSON.stringify(last)}`);
}

fs.mkdirSync(dataDir, { recursive: true });
fs.writeFileSync(path.join(dataDir, "theme.json"), JSON.stringify({ theme: "dark" }));

const driver = await startDriver();
let session;
try {
  session = await newSession(driver, launcher, ["--automation"]);
  const invoke = (cmd, args) => session.executeAsync(INVOKE, [cmd, args]);
  await waitFor("the page and its bridge", () =>
    session.execute("return document.readyState === 'complete' && !!window.__native"));

  await check("the start page loads from the embedded interface", async () => {
    assert.equal(await session.url(), "app://localhost/index.html");
    const r = await session.executeAsync(`const done = arguments[0];
      Promise.all(["/index.html", "/INDEX.HTML", "/images/x.png", "/nope.js"].map((p) =>
        fetch(p).then((r) => [r.status, r.headers.get("content-type")]))).then(done);`);
    assert.deepEqual(r, [[200, "text/html"], [404, null], [200, "image/png"], [404, null]]);
  });

  await check("the saved dark theme is applied to the maximized window", async () => {
    const { ok: state } = await invoke("test.window_state", {});
    assert.equal(state.title, "Brevana Desktop");
    assert.equal(state.maximized, true);
    assert.equal(state.dark, true);
    assert.equal(state.window_background, "#111114");
    assert.equal(state.webview_background, "#111114");
  });

  await check("commands answer with their replies and exact error texts", async () => {
    assert.deepEqual(await invoke("set_window_theme", { dark: "true" }), {
      err: 'invalid args `dark` for command `set_window_theme`: invalid type: string "true", expected a boolean',
    });
    assert.deepEqual(await invoke("set_window_theme", { dark: false }), { ok: null });
    const { ok: state } = await invoke("test.window_state", {});
    assert.equal(state.window_background, "#f4f2ee");
    assert.equal(state.webview_background, "#f4f2ee");
    assert.deepEqual(await invoke("scan_extract", {}), {
      err: "invalid args `pdfPath` for command `scan_extract`: command scan_extract missing required key pdfPath",
    });
    assert.deepEqual(await invoke("Set_window_theme", { dark: true }), { err: "Command Set_window_theme not found" });
    assert.deepEqual(await invoke("os.hostname", {}), { err: "Command os.hostname not allowed by ACL" });
    assert.deepEqual(await invoke("store.get", { store: "theme.json", key: "theme" }), { ok: ["dark", true] });
    assert.deepEqual(await invoke("app.name", {}), { ok: "Brevana Desktop" });
    assert.deepEqual(await invoke("app.version", {}), { ok: "0.1.9" });
    assert.deepEqual(await invoke("os.platform", {}), { ok: "linux" });
    assert.deepEqual(await invoke("dialog.open", { directory: true }), { ok: path.join(work, "picked") });
    assert.deepEqual(await invoke("opener.open_url", { url: "file:///etc/passwd" }), {
      err: "not allowed to open url: file:///etc/passwd",
    });
  });

  await check("frames get no bridge and a message without the key is refused", async () => {
    const r = await session.executeAsync(`const done = arguments[0];
      const frame = document.createElement("iframe");
      frame.srcdoc = "<p>inner</p>";
      frame.onload = async () => {
        const w = frame.contentWindow;
        const text = await w.webkit.messageHandlers.ostrel.postMessage({ k: "guess", c: "set_window_theme", j: '{"dark":true}' });
        done({ hasBridge: !!w.__native, text });
      };
      document.body.appendChild(frame);`);
    assert.deepEqual(r, { hasBridge: false, text: '{"err":"invoke refused"}' });
    const { ok: state } = await invoke("test.window_state", {});
    assert.equal(state.dark, false);
  });

  await check("the window stays on the application; links elsewhere go to the desktop", async () => {
    const server = http.createServer((_, res) => res.end("<p>elsewhere</p>"));
    await new Promise((r) => server.listen(0, "127.0.0.1", r));
    const elsewhere = `http://127.0.0.1:${server.address().port}/page`;
    const opened = path.join(work, "opened");
    try {
      // A frame inside the page may show a page from elsewhere.
      const framed = await session.executeAsync(`const [src, done] = arguments;
        const frame = document.createElement("iframe");
        frame.src = src;
        frame.onload = () => { frame.remove(); done(true); };
        document.body.appendChild(frame);`, [elsewhere]);
      assert.equal(framed, true);
      const handedOver = () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8").trim().split("\n") : []);
      // One at a time: a second navigation would cancel the first before it is decided.
      for (const [i, url] of [elsewhere, "mailto:office@example.org"].entries()) {
        await session.execute(`const url = arguments[0]; setTimeout(() => { location.href = url; }, 0);`, [url]);
        await waitFor(`the hand-over of ${url}`, async () => handedOver().length > i);
      }
      assert.deepEqual(handedOver(), [elsewhere, "mailto:office@example.org"]);
      assert.equal(await session.url(), "app://localhost/index.html");
      assert.equal(await session.execute("return !!window.__native"), true);
    } finally {
      server.close();
    }
  });

  await check("a file copied into the watched input folder raises one event", async () => {
    const input = fs.mkdtempSync(path.join(work, "in-"));
    const output = fs.mkdtempSync(path.join(work, "out-"));
    await session.executeAsync(`const done = arguments[0]; window.__seen = [];
      window.__native.listen("scan-folders-changed", (e) => window.__seen.push(e.payload)).then(() => done(true));`);
    assert.deepEqual(await invoke("watch_scan_folders", { inputFolder: input, outputFolder: output }), {
      ok: { input: true, output: true },
    });
    fs.copyFileSync(launcher, path.join(input, "sheet.pdf"));
    await sleep(1500);
    assert.deepEqual(await session.execute("return window.__seen"), [{ input: true, output: false }]);
    assert.deepEqual(await invoke("unwatch_scan_folders", {}), { ok: null });
  });

  await check("a page screenshot can be taken", async () => {
    const png = Buffer.from(await session.screenshot(), "base64");
    fs.writeFileSync(path.join(work, "screenshot.png"), png);
    assert.equal(png.subarray(1, 4).toString(), "PNG");
    if (process.env.OSTREL_E2E_SCREENSHOT) fs.copyFileSync(path.join(work, "screenshot.png"), process.env.OSTREL_E2E_SCREENSHOT);
  });

  await check("closing the window ends the program with code 0", async () => {
    await session.closeWindow().catch(() => {});
    const exitFile = path.join(work, "exit-code");
    await waitFor("the program to exit", async () => fs.existsSync(exitFile));
    assert.equal(fs.readFileSync(exitFile, "utf8").trim(), "0");
    session = null;
  });
} catch (e) {
  failures++;
  console.log(`FAIL setting up the session: ${e.stack || e}`);
} finally {
  if (session) await session.end();
  driver.stop();
}
console.log(failures ? `e2e: ${failures} failed` : "e2e: all passed");
process.exit(failures ? 1 : 0);
