// The desktop program end to end: the page served from the embedded interface, commands through the
// bridge with their exact texts, the saved dark theme, routes, the page's own cookies and requests,
// what foreign frames and hostile scripts can reach, folder events, crashes, restarts and exits.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { createRequire } from "node:module";
import { pathToFileURL } from "node:url";
import { startDriver, newSession } from "./webdriver.mjs";
import { check, endProcess, fail, failed, sleep, waitFor, WAIT_MS } from "./checks.mjs";
import { makeCertificates, startHttpHost, startHttpsHost } from "./loopback.mjs";
import { decodePng } from "./png.mjs";

const work = process.env.OSTREL_E2E_WORK;
const dataDir = path.join(process.env.XDG_DATA_HOME, "com.ostrel-desktop");
const launcher = path.resolve("tests/e2e/launch");
const exitFile = path.join(work, "exit-code");
// What the program writes down for tests ("started <pid>", "shown <address> after <n> crashes").
const testLog = process.env.OSTREL_TEST_LOG;
const logLines = () => (fs.existsSync(testLog) ? fs.readFileSync(testLog, "utf8").trim().split("\n") : []);
const startedPids = () => logLines().filter((l) => l.startsWith("started ")).map((l) => Number(l.split(" ")[1]));

// Calls a command from the page; resolves {ok} or {err} with the page's own rejection value.
const INVOKE = `const [cmd, args, done] = arguments;
  window.__native.invoke(cmd, args).then((ok) => done({ ok }), (err) => done({ err }));`;

// The interface's own native wrappers, bundled for the page, so that they run in the real engine.
async function nativeWrappers() {
  const require = createRequire(path.resolve("interface/package.json"));
  const { build } = await import(pathToFileURL(require.resolve("vite")).href);
  const out = await build({
    root: path.resolve("interface"),
    logLevel: "silent",
    configFile: false,
    build: { write: false, minify: false, lib: { entry: path.resolve("interface/src/native/index.ts"), formats: ["iife"], name: "OstrelNative" } },
  });
  return (Array.isArray(out) ? out[0] : out).output[0].code;
}

fs.mkdirSync(dataDir, { recursive: true });
fs.writeFileSync(path.join(dataDir, "theme.json"), JSON.stringify({ theme: "dark" }));

// The storage host is a loopback HTTPS server whose CA only the setting makes trusted.
const certs = makeCertificates(path.join(work, "certs"));
const storage = await startHttpsHost(certs);
process.env.OSTREL_EXTRA_CA_FILE = certs.ca;
process.env.OSTREL_STORAGE_ORIGIN = storage.origin;
const wrappers = await nativeWrappers();

const driver = await startDriver();
let session;
const invoke = (cmd, args) => session.executeAsync(INVOKE, [cmd, args]);
const pageReady = () => session.execute("return document.readyState === 'complete' && !!window.__native");
async function open() {
  fs.rmSync(exitFile, { force: true });
  session = await newSession(driver, launcher, ["--automation"]);
  await waitFor("the page and its bridge", pageReady);
}
async function closeAndWaitForExit() {
  await session.closeWindow().catch(() => {});
  await waitFor("the program to exit", async () => fs.existsSync(exitFile));
  session = null;
  return fs.readFileSync(exitFile, "utf8").trim();
}

try {
  await open();

  await check("the start page and its files come from the embedded interface", async () => {
    // The interface's router moves on from "/" once its splash closes (to "/login" when signed out).
    assert.match(await session.url(), /^app:\/\/localhost\/(login)?$/);
    const r = await session.executeAsync(`const done = arguments[0];
      Promise.all(["/index.html", "/INDEX.HTML", "/images/x.png", "/nope.js", "/login"].map((p) =>
        fetch(p).then((r) => [p, r.status, r.headers.get("content-type"), !!r.headers.get("content-security-policy")]))).then(done);`);
    assert.deepEqual(r, [
      ["/index.html", 200, "text/html", true],
      ["/INDEX.HTML", 404, null, false],
      ["/images/x.png", 200, "image/png", false],
      ["/nope.js", 404, null, false],
      ["/login", 200, "text/html", true],
    ]);
  });

  await check("the web view can play the formats of the manual videos", async () => {
    const r = await session.execute(`const v = document.createElement("video");
      return ['video/mp4; codecs="avc1.42E01E, mp4a.40.2"', 'video/webm; codecs="vp9, opus"'].map((t) => v.canPlayType(t));`);
    assert.deepEqual(r, ["probably", "probably"]);
  });

  await check("the saved dark theme is applied to the maximized window", async () => {
    const { ok: state } = await invoke("test.window_state", {});
    assert.deepEqual(
      [state.title, state.maximized, state.dark, state.window_background, state.webview_background],
      ["Brevana Desktop", true, true, "#111114", "#111114"],
    );
  });

  await check("commands answer with their replies and exact error texts", async () => {
    const table = [
      ["set_window_theme", { dark: "true" }, { err: 'invalid args `dark` for command `set_window_theme`: invalid type: string "true", expected a boolean' }],
      ["set_window_theme", { dark: false }, { ok: null }],
      ["scan_extract", {}, { err: "invalid args `pdfPath` for command `scan_extract`: command scan_extract missing required key pdfPath" }],
      ["Set_window_theme", { dark: true }, { err: "Command Set_window_theme not found" }],
      ["os.hostname", {}, { err: "Command os.hostname not allowed by ACL" }],
      ["store.get", { store: "theme.json", key: "theme" }, { ok: ["dark", true] }],
      ["app.name", {}, { ok: "Brevana Desktop" }],
      ["app.version", {}, { ok: "0.1.9" }],
      ["os.platform", {}, { ok: "linux" }],
      ["dialog.open", { directory: true }, { ok: path.join(work, "picked") }],
      ["opener.open_url", { url: "file:///etc/passwd" }, { err: "not allowed to open url: file:///etc/passwd" }],
    ];
    const seen = [];
    for (const [cmd, args] of table) seen.push([cmd, args, await invoke(cmd, args)]);
    assert.deepEqual(seen, table);
    const { ok: state } = await invoke("test.window_state", {});
    assert.deepEqual([state.window_background, state.webview_background], ["#f4f2ee", "#f4f2ee"]);
  });

  await check("the page reads every cookie of a reply through the native client", async () => {
    await session.execute(`${wrappers}; window.OstrelNative = OstrelNative; return true;`);
    const r = await session.executeAsync(`const [url, timeout, done] = arguments;
      OstrelNative.fetch(url, { timeout }).then(async (r) =>
        done({ status: r.status, cookies: OstrelNative.setCookies(r), body: await r.text() }), (e) => done({ error: String(e) }));`,
      [`${storage.origin}/cookies`, WAIT_MS]);
    assert.deepEqual(r, { status: 200, cookies: ["csrftoken=c1; Path=/", "sessionid=s1; Path=/; HttpOnly; Secure"], body: '{"data":{}}' });
  });

  await check("a page-side PUT with upload progress reaches the storage host the setting trusts", async () => {
    const size = 2 * 1024 * 1024;
    const r = await session.executeAsync(`const [url, size, done] = arguments;
      const xhr = new XMLHttpRequest();
      const progress = [];
      xhr.upload.onprogress = (e) => progress.push([e.loaded, e.total]);
      xhr.onload = () => done({ status: xhr.status, progress: progress.length, last: progress[progress.length - 1] });
      xhr.onerror = () => done({ error: "network error", progress: progress.length });
      xhr.open("PUT", url);
      xhr.setRequestHeader("Content-Type", "application/pdf");
      xhr.setRequestHeader("Content-Disposition", 'attachment; filename="sheet.pdf"');
      xhr.send(new Uint8Array(size));`, [`${storage.origin}/upload/sheet.pdf`, size]);
    assert.equal(r.status, 200, JSON.stringify(r));
    assert.ok(r.progress >= 1, JSON.stringify(r));
    assert.deepEqual(r.last, [size, size]);
    assert.deepEqual(storage.uploads.at(-1), { method: "PUT", bytes: size, origin: "app://localhost", cookie: null });
  });

  await check("a foreign frame gets no command through", async () => {
    const foreign = await startHttpHost(`<script>
      (async () => {
        const out = {};
        const attempt = async (name, f) => {
          try { out[name] = "reached: " + JSON.stringify(await f()); } catch (e) { out[name] = "refused: " + ((e && e.name) || e); }
        };
        const write = { k: "0".repeat(32), c: "write_text_file", j: JSON.stringify({ path: ${JSON.stringify(path.join(work, "foreign.txt"))}, contents: "x" }) };
        await attempt("own handler", () => window.webkit.messageHandlers.ostrel.postMessage(write));
        await attempt("parent bridge", () => parent.__native.invoke("set_window_theme", { dark: true }));
        await attempt("parent document", () => parent.document.dispatchEvent(new CustomEvent("ostrel-bridge-request",
          { detail: JSON.stringify({ id: 1, c: "set_window_theme", j: '{"dark":true}' }) })));
        await attempt("top handler", () => top.webkit.messageHandlers.ostrel.postMessage(write));
        parent.postMessage({ id: 1, c: "set_window_theme", j: '{"dark":true}' }, "*");
        parent.postMessage({ results: out }, "*");
      })();
    </script>`);
    try {
      const theme = (await invoke("test.window_state", {})).ok.dark;
      const r = await session.executeAsync(`const [src, done] = arguments;
        window.addEventListener("message", (e) => { if (e.data && e.data.results) done(e.data.results); });
        const frame = document.createElement("iframe");
        frame.src = src;
        document.body.appendChild(frame);`, [`${foreign.origin}/frame`]);
      assert.deepEqual(Object.keys(r).sort(), ["own handler", "parent bridge", "parent document", "top handler"]);
      for (const [route, outcome] of Object.entries(r)) assert.match(outcome, /^refused/, `${route}: ${outcome}`);
      assert.equal((await invoke("test.window_state", {})).ok.dark, theme);
      assert.equal(fs.existsSync(path.join(work, "foreign.txt")), false);
    } finally {
      await session.execute(`document.querySelectorAll("iframe").forEach((f) => f.remove()); return true;`);
      foreign.close();
    }
  });

  await check("a hostile script in the page cannot get the invoke key", async () => {
    const r = await session.executeAsync(`const done = arguments[0];
      const seen = [];
      const grab = (v) => { try { seen.push(typeof v === "string" ? v : String(JSON.stringify(v))); } catch (e) {} };
      const saved = { stringify: JSON.stringify, parse: JSON.parse, dispatch: EventTarget.prototype.dispatchEvent, post: window.postMessage };
      Object.defineProperty(Object.prototype, "k", { set(v) { grab(v); }, get() { return undefined; }, configurable: true });
      JSON.stringify = function (...a) { const t = saved.stringify.apply(this, a); grab(t); return t; };
      JSON.parse = function (t, ...a) { grab(t); return saved.parse.call(this, t, ...a); };
      EventTarget.prototype.dispatchEvent = function (e) { grab(e.type + " " + e.detail); return saved.dispatch.call(this, e); };
      window.postMessage = function (...a) { grab(a[0]); return saved.post.apply(this, a); };
      for (const name of ["ostrel-bridge-request", "ostrel-bridge-reply"]) document.addEventListener(name, (e) => grab(e.detail), true);
      const handler = !!(window.webkit && window.webkit.messageHandlers && window.webkit.messageHandlers.ostrel);
      window.__native.invoke("app.name", {}).then((name) => {
        JSON.stringify = saved.stringify; JSON.parse = saved.parse;
        EventTarget.prototype.dispatchEvent = saved.dispatch; window.postMessage = saved.post;
        delete Object.prototype.k;
        done({ name, handler, seen: seen.length, keyLike: seen.filter((s) => /[0-9a-f]{32}/.test(s)) });
      });`);
    assert.deepEqual({ ...r, seen: r.seen > 0 }, { name: "Brevana Desktop", handler: false, seen: true, keyLike: [] });
  });

  await check("the window stays on the application; links reach the desktop from the page or a click only", async () => {
    const elsewhere = await startHttpHost("<p>elsewhere</p>");
    const nagging = await startHttpHost(`<script>for (let i = 0; i < 3; i++) setTimeout(() => { location.href = "mailto:frame@example.org"; }, i * 30);</script>`);
    const opened = path.join(work, "opened");
    const handedOver = () => (fs.existsSync(opened) ? fs.readFileSync(opened, "utf8").trim().split("\n") : []);
    // A page the signed-out interface keeps (the start page itself moves on to it).
    const page = "app://localhost/login";
    try {
      await session.execute(`const url = arguments[0]; setTimeout(() => { location.href = url; }, 0);`, [page]);
      // The interface's splash covers the page until start-up is done.
      const shown = async () => (await session.url()) === page && (await pageReady()) && (await session.execute("return !document.querySelector('.splash')"));
      await waitFor("the start page", shown);
      // A frame of another site: shown, but its own mail links go nowhere.
      await session.executeAsync(`const [src, done] = arguments;
        const frame = document.createElement("iframe");
        frame.src = src;
        frame.onload = () => setTimeout(() => done(true), 300);
        document.body.appendChild(frame);`, [`${nagging.origin}/frame`]);
      const steps = [
        ["a page elsewhere", `setTimeout(() => { location.href = ${JSON.stringify(`${elsewhere.origin}/page`)}; }, 0)`, `${elsewhere.origin}/page`],
        ["a mail link from the page's own script", `setTimeout(() => { location.href = "mailto:office@example.org"; }, 0)`, "mailto:office@example.org"],
        ["a clicked phone link", null, "tel:+15550100"],
      ];
      for (const [i, [what, script, url]] of steps.entries()) {
        if (script) await session.execute(`${script}; return true;`);
        else {
          await session.execute(`const a = document.createElement("a"); a.id = "phone"; a.href = "tel:+15550100"; a.textContent = "call";
            a.style.cssText = "position:fixed;top:0;left:0;z-index:2147483647;background:#fff";
            document.body.prepend(a); return true;`);
          await session.click("#phone");
        }
        await waitFor(`the hand-over of ${what}`, async () => handedOver().length > i || handedOver());
      }
      assert.deepEqual(handedOver(), steps.map(([, , url]) => url));
      assert.equal(await session.url(), page);

      // A blanked main frame comes back to the application.
      await session.execute(`setTimeout(() => { location.href = "about:blank"; }, 0); return true;`);
      await waitFor("the return to the application", async () => (await invoke("test.window_state", {})).ok.returns >= 1);
      await waitFor("the page and its bridge", shown);
    } finally {
      await session.execute(`document.querySelectorAll("iframe, #phone").forEach((e) => e.remove()); return true;`).catch(() => {});
      elsewhere.close();
      nagging.close();
    }
  });

  await check("the camera is given to the page and not to a foreign frame; location to nobody", async () => {
    const r = await session.executeAsync(`const [frameSrc, done] = arguments;
      const media = (c) => navigator.mediaDevices.getUserMedia(c).then(
        (s) => { const kinds = s.getTracks().map((t) => t.kind).join(","); s.getTracks().forEach((t) => t.stop()); return kinds; },
        (e) => e.name);
      (async () => {
        const out = { video: await media({ video: true }) };
        out.location = await new Promise((res) => navigator.geolocation.getCurrentPosition(() => res("granted"), (e) => res("code " + e.code), { timeout: 5000 }));
        out.frame = await new Promise((res) => {
          window.addEventListener("message", (e) => { if (e.data && e.data.camera) res(e.data.camera); });
          const frame = document.createElement("iframe");
          frame.src = frameSrc;
          document.body.appendChild(frame);
        });
        done(out);
      })();`, [`${storage.origin}/camera-frame`]);
    await session.execute(`document.querySelectorAll("iframe").forEach((f) => f.remove()); return true;`);
    // Under WebDriver the engine itself answers the page's capture requests (audio included), so the
    // rule for the page's own requests is held by the native tests; what stays is the frame and location.
    assert.deepEqual({ video: r.video, location: r.location, frame: r.frame }, { video: "video", location: "code 1", frame: "NotAllowedError" });
  });

  await check("a route reloads as itself", async () => {
    // Signed out, the interface's guards keep the sign-in page; the signed-in pages reload in tests/e2e/interface.mjs.
    const route = "/login?from=reload";
    await session.execute(`const url = arguments[0]; setTimeout(() => { location.href = url; }, 0);`, [route]);
    await waitFor("the route", async () => (await session.url()) === `app://localhost${route}` && (await pageReady()));
    await session.execute(`window.__before = true; setTimeout(() => location.reload(), 0);`);
    await waitFor("the reload", async () => (await session.execute("return window.__before === undefined")) && (await pageReady()));
    assert.equal(await session.url(), `app://localhost${route}`);
    assert.equal(await session.execute("return !!document.getElementById('root')"), true);
  });

  await check("a script written into the page does not run", async () => {
    const r = await session.executeAsync(`const done = arguments[0];
      const blocked = [];
      document.addEventListener("securitypolicyviolation", (e) => blocked.push(e.violatedDirective));
      const s = document.createElement("script");
      s.textContent = "window.__injected = true";
      document.head.appendChild(s);
      setTimeout(() => done({ ran: window.__injected === true, blocked }), 100);`);
    assert.equal(r.ran, false);
    assert.ok(r.blocked.some((d) => d.startsWith("script-src")), JSON.stringify(r));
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
    await waitFor("the event", async () => (await session.execute("return window.__seen.length")) > 0);
    // One burst, one event: nothing more arrives within the next quiet period.
    await sleep(600);
    assert.deepEqual(await session.execute("return window.__seen"), [{ input: true, output: false }]);
    assert.deepEqual(await invoke("unwatch_scan_folders", {}), { ok: null });
  });

  await check("a screenshot shows the painted page in the window's colours", async () => {
    await invoke("set_window_theme", { dark: true });
    await session.execute(`document.body.style.cssText = "margin:0;background:rgb(10,200,30)";
      document.getElementById("root").style.visibility = "hidden"; return true;`);
    let shot;
    // The screenshot is taken only once a frame with the new colour has been painted.
    await waitFor("a painted frame", async () => {
      await session.executeAsync("const done = arguments[0]; requestAnimationFrame(() => requestAnimationFrame(() => done(true)));");
      shot = decodePng(Buffer.from(await session.screenshot(), "base64"));
      return JSON.stringify(shot.pixel(5, 5)) === "[10,200,30]" || shot.pixel(5, 5);
    });
    assert.ok(shot.width > 1000 && shot.height > 600, `${shot.width}x${shot.height}`);
    assert.deepEqual(shot.pixel(shot.width - 5, shot.height - 5), [10, 200, 30]);
    await session.execute(`document.body.style.cssText = ""; return true;`);
  });

  await check("closing and starting again keeps local storage and the store", async () => {
    await session.execute(`localStorage.setItem("e2e", "kept"); return true;`);
    assert.deepEqual(await invoke("store.set", { store: "e2e.json", key: "answer", value: 42 }), { ok: null });
    assert.deepEqual(await invoke("store.save", { store: "e2e.json" }), { ok: null });
    assert.equal(await closeAndWaitForExit(), "0");
    await open();
    assert.equal(await session.execute(`return localStorage.getItem("e2e")`), "kept");
    assert.deepEqual(await invoke("store.get", { store: "e2e.json", key: "answer" }), { ok: [42, true] });
  });

  await check("a relaunch starts a new process and ends this one with code 0", async () => {
    const before = startedPids();
    fs.rmSync(exitFile, { force: true });
    await invoke("process.relaunch", {}).catch(() => {});
    await waitFor("the old process to exit", async () => fs.existsSync(exitFile));
    await session.end();
    session = null;
    assert.equal(fs.readFileSync(exitFile, "utf8").trim(), "0");
    await waitFor("a new process", async () => startedPids().length > before.length);
    const fresh = startedPids().at(-1);
    assert.ok(!before.includes(fresh), `${fresh} in ${before}`);
    assert.doesNotThrow(() => process.kill(fresh, 0));
    await endProcess(fresh);
  });

  await check("a crashed page is shown again", async () => {
    await open();
    const route = "/login";
    await session.execute(`const url = arguments[0]; setTimeout(() => { location.href = url; }, 0);`, [route]);
    await waitFor("the route", async () => (await session.url()) === `app://localhost${route}` && (await pageReady()));
    const pid = startedPids().at(-1);
    // WebDriver loses the page with its process; the program's own log tells what the window shows next.
    assert.deepEqual(await invoke("test.crash_web_process", {}), { ok: null });
    await waitFor("the page after the crash", async () =>
      logLines().includes(`shown app://localhost${route} after 1 crashes`) || logLines().slice(-3));
    await session.end();
    session = null;
    await endProcess(pid);
  });
} catch (e) {
  fail("setting up the session", e);
} finally {
  if (session) await session.end();
  driver.stop();
  storage.close();
}
console.log(failed() ? `e2e: ${failed()} failed` : "e2e: all passed");
process.exit(failed() ? 1 : 0);
