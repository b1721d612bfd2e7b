// The stand-in bridge of the browser flows: the page gets a `window.__native` like the program's,
// and every call lands here in Node. Store files live in memory (so a reload models a restart),
// HTTP goes to the stand-in service, app/OS facts are fixed, the updater does what a test says,
// and the program's own commands run in build/ostrel-invoke.
import https from "node:https";
import os from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { InvokeProcess } from "../../tools/invoke/client.mjs";

const root = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../..");
export const COMPILED_BASE = "https://localhost:8000";

const PAGE_SCRIPT = String.raw`(() => {
  const listeners = new Map();
  const channels = new Map();
  let next = 1;
  const toBase64 = (bytes) => { let s = ""; for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000)); return btoa(s); };
  async function invoke(cmd, args) {
    const payload = args instanceof Uint8Array ? { b: toBase64(args) } : { j: JSON.stringify(args === undefined ? {} : args) };
    const envelope = JSON.parse(await window.__flowInvoke(String(cmd), payload));
    if (Object.prototype.hasOwnProperty.call(envelope, "ok")) return envelope.ok;
    throw envelope.err;
  }
  function listen(event, handler) {
    const id = next++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(() => listeners.get(event) && listeners.get(event).delete(id));
  }
  function channel(onmessage) {
    const id = next++;
    const ch = { id, onmessage: onmessage || (() => {}), close: () => channels.delete(id) };
    channels.set(id, ch);
    return ch;
  }
  function dispatch(kind, name, payloadJson) {
    const payload = JSON.parse(payloadJson);
    if (kind === "event") for (const h of Array.from((listeners.get(name) || new Map()).values())) h({ event: name, payload });
    else if (kind === "channel") { const ch = channels.get(Number(name)); if (ch) ch.onmessage(payload); }
  }
  Object.defineProperty(window, "__native", { value: Object.freeze({ invoke, listen, channel }), writable: false });
  Object.defineProperty(window, "__nativeDispatch", { value: dispatch, writable: false });
})();`;

export class FlowBridge {
  constructor({ standin, build = path.join(root, "build") }) {
    this.standin = standin;
    this.build = build;
    // store files: name -> Map
    this.files = new Map();
    this.calls = [];
    this.update = null; // {version, events: [...], fail?}
    this.relaunches = 0;
    this.requests = new Map();
    this.nextRid = 1;
    this.offline = false;
    this.invoker = null;
    this.timers = new Set();
    // Answers of the native open and save dialogs, in the order they will be asked (null = cancelled).
    this.dialogAnswers = [];
    this.home = os.homedir();
  }

  file(name) {
    if (!this.files.has(name)) this.files.set(name, new Map());
    return this.files.get(name);
  }

  seed(name, values) {
    const f = this.file(name);
    for (const [k, v] of Object.entries(values)) f.set(k, v);
  }

  async attach(context) {
    await context.exposeBinding("__flowInvoke", async ({ page }, cmd, payload) => {
      const args = payload.j !== undefined ? JSON.parse(payload.j) : Buffer.from(payload.b, "base64");
      this.calls.push([cmd, args]);
      try {
        const value = await this.handle(page, cmd, args);
        return JSON.stringify({ ok: value === undefined ? null : value });
      } catch (e) {
        return JSON.stringify({ err: typeof e === "string" ? e : String(e?.message ?? e) });
      }
    });
    await context.addInitScript(PAGE_SCRIPT);
  }

  async handle(page, cmd, args) {
    const [plugin, op] = cmd.includes(".") ? cmd.split(".") : [null, cmd];
    switch (plugin) {
      case "store":
        return this.storeOp(op, args);
      case "http":
        return this.httpOp(op, args);
      case "app":
        return { name: "Brevana Desktop", version: "0.1.9" }[op];
      case "os":
        return { platform: "linux", version: "12", arch: "x86_64", family: "unix", type: "linux", locale: "en-US" }[op];
      case "updater":
        return this.updaterOp(page, op, args);
      case "path":
        if (op === "home_dir") return this.home;
        throw `Command path.${op} not found`;
      case "dialog":
        if (op === "open" || op === "save") {
          if (!this.dialogAnswers.length) throw `no ${op} dialog answer queued`;
          return this.dialogAnswers.shift();
        }
        throw `Command dialog.${op} not allowed by ACL`;
      case "window":
        // The window holds the page's close question, as the program's does.
        if (op === "set_close_question") {
          this.closeQuestion = args?.title ? args : null;
          return null;
        }
        throw `Command window.${op} not found`;
      case "process":
        if (op === "relaunch") {
          this.relaunches += 1;
          // The new build is what starts now: it has nothing newer to offer.
          this.update = null;
          this.timers.add(setTimeout(() => page.reload().catch(() => {}), 50));
          return null;
        }
        throw `Command ${cmd} not allowed by ACL`;
      case null:
        if (cmd === "set_window_theme") return null;
        return this.native(cmd, args);
      default:
        return this.native(cmd, args);
    }
  }

  storeOp(op, { store, key, value }) {
    const f = this.file(store);
    switch (op) {
      case "load":
      case "save":
      case "close":
        return null;
      case "get":
        return [f.has(key) ? f.get(key) : null, f.has(key)];
      case "set":
        f.set(key, value);
        return null;
      case "delete":
        return f.delete(key);
      case "has":
        return f.has(key);
      case "keys":
        return [...f.keys()];
    }
    throw `Command store.${op} not found`;
  }

  async updaterOp(page, op, args) {
    if (op === "check") {
      // An update feed that cannot be reached: the check never answers.
      if (this.update === "unreachable") return new Promise(() => {});
      if (!this.update) return null;
      return { version: this.update.version, currentVersion: "0.1.9", notes: "", date: "" };
    }
    if (op === "download_and_install") {
      // Each event may name what the splash must show once it has arrived; the next waits for it.
      const update = this.update;
      update.shown = [];
      for (const { expect, ...e } of update.events) {
        await page.evaluate(([id, json]) => window.__nativeDispatch("channel", id, json), [args.channel, JSON.stringify(e)]);
        if (expect) {
          await page.getByText(expect).waitFor();
          update.shown.push(expect);
        }
      }
      if (update.fail) throw update.fail;
      return null;
    }
    throw `Command updater.${op} not found`;
  }

  httpOp(op, args) {
    if (op === "fetch") {
      if (!args.url.startsWith(COMPILED_BASE + "/")) throw `url not allowed on the configured scope: ${args.url}`;
      const rid = this.nextRid++;
      this.requests.set(rid, { args });
      return rid;
    }
    const entry = this.requests.get(args.rid);
    if (!entry) throw "invalid request id";
    if (op === "send") return this.send(args.rid, entry);
    if (op === "read_body") {
      const data = entry.body ?? Buffer.alloc(0);
      this.requests.delete(args.rid);
      return { data: data.toString("base64"), done: true };
    }
    if (op === "cancel" || op === "cancel_body") {
      entry.req?.destroy(new Error("Request cancelled"));
      this.requests.delete(args.rid);
      return null;
    }
    throw `Command http.${op} not found`;
  }

  send(rid, entry) {
    const { method, url, headers, body } = entry.args;
    if (this.offline) return Promise.reject("error sending request: could not connect to server");
    const target = new URL(url.slice(COMPILED_BASE.length), this.standin.url);
    return new Promise((resolve, reject) => {
      const req = https.request(target, { method, headers: Object.fromEntries(headers), ca: this.standin.caPem }, (res) => {
        const chunks = [];
        res.on("data", (c) => chunks.push(c));
        res.on("end", () => {
          entry.body = Buffer.concat(chunks);
          const pairs = [];
          for (let i = 0; i < res.rawHeaders.length; i += 2) pairs.push([res.rawHeaders[i].toLowerCase(), res.rawHeaders[i + 1]]);
          resolve({ rid, status: res.statusCode, statusText: res.statusMessage ?? "", url, headers: pairs });
        });
        res.on("error", (e) => reject(`error reading a response body: ${e.message}`));
      });
      entry.req = req;
      req.on("error", (e) => reject(e.message === "Request cancelled" ? "Request cancelled" : `error sending request: ${e.message}`));
      req.end(body ? Buffer.from(body, "base64") : undefined);
    });
  }

  native(cmd, args) {
    this.invoker ??= new InvokeProcess(path.join(this.build, "ostrel-invoke"), {});
    return this.invoker.call(cmd, args).then((r) => {
      if ("err" in r) throw r.err;
      return r.ok;
    });
  }

  // Nothing of this program start outlives it: timers, requests to the service, the native side.
  async stop() {
    for (const t of this.timers) clearTimeout(t);
    for (const entry of this.requests.values()) entry.req?.destroy(new Error("Request cancelled"));
    this.requests.clear();
    await this.invoker?.stop();
    this.invoker = null;
  }
}
