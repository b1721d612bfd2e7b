// The stand-in web service: HTTPS on loopback, the service's envelope and error shapes, session
// cookies, a request log, fault switches and a control API under /__test/ for tests.
import https from "node:https";
import path from "node:path";
import { Faults } from "./faults.mjs";
import { RequestLog, maskCookie } from "./log.mjs";
import { Refusal, Reply, fail } from "./reply.mjs";
import { Router } from "./router.mjs";
import { seedDemo } from "./demo.mjs";
import { makeState } from "./state.mjs";
import { ensureCertificates } from "./tls.mjs";
import * as auth from "../handlers/auth.mjs";
import * as analytics from "../handlers/analytics.mjs";
import * as captcha from "../handlers/captcha.mjs";
import * as control from "../handlers/control.mjs";
import * as frame from "../handlers/frame.mjs";
import * as records from "../handlers/records.mjs";
import * as sheets from "../handlers/sheets.mjs";

const MAX_BODY = 256 * 1024 * 1024;
export const HANDLERS = [auth, frame, records, sheets, captcha, analytics, control];

// Page origins allowed to call the cross-origin parts (captcha, storage, analytics): the program's
// own, and loopback pages of the browser tests. The captcha widget's page is sandboxed in an
// opaque origin, which posts as "null": only routes that serve the widget take it.
export function allowedOrigin(origin, { opaque = false } = {}) {
  if (!origin) return null;
  if (origin === "app://localhost") return origin;
  if (origin === "null") return opaque ? origin : null;
  return /^https?:\/\/(127\.0\.0\.1|localhost)(:\d+)?$/.test(origin) ? origin : null;
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on("data", (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new Error("body too large"));
        req.destroy();
      } else chunks.push(c);
    });
    req.on("end", () => resolve(Buffer.concat(chunks)));
    req.on("error", reject);
  });
}

function parseJson(bytes, type) {
  if (!bytes.length || !/json/.test(type ?? "")) return undefined;
  try {
    return JSON.parse(bytes.toString("utf8"));
  } catch {
    return Symbol.for("invalid-json");
  }
}

function cookieSession(state, header) {
  const m = /(?:^|;\s*)sessionid=([^;]+)/.exec(header ?? "");
  return m ? state.sessions.get(m[1]) ?? null : null;
}

function send(res, reply, cors) {
  const headers = { ...cors, ...reply.headers };
  let body = reply.body;
  if (body !== undefined && !Buffer.isBuffer(body)) {
    body = Buffer.from(JSON.stringify(body));
    headers["content-type"] ??= "application/json";
  }
  if (body !== undefined) headers["content-length"] = String(body.length);
  res.writeHead(reply.status, headers);
  res.end(body);
}

const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

export async function startStandin(options = {}) {
  const port = options.port ?? 8000;
  const host = options.host ?? "127.0.0.1";
  const dir = options.dir ?? path.resolve("build/standin");
  const say = options.quiet ? () => {} : (options.say ?? ((line) => console.log(`standin: ${line}`)));
  const certs = ensureCertificates(dir);
  const state = options.state ?? makeState();
  if (!options.state) seedDemo(state, options.demoDir ?? path.join(dir, "demo"));
  const log = new RequestLog();
  const faults = new Faults();
  const router = new Router();
  const standin = { state, log, faults, router, say, certs, dir, analytics: [], publicOrigin: options.publicOrigin };
  for (const h of options.handlers ?? HANDLERS) h.register(router, standin);
  await options.seed?.(standin);

  const fs = await import("node:fs");
  const server = https.createServer({ key: fs.readFileSync(certs.key), cert: fs.readFileSync(certs.cert) }, async (req, res) => {
    const url = new URL(req.url, `https://${req.headers.host ?? "localhost"}`);
    const entry = { time: state.clock.now(), method: req.method, path: url.pathname, query: Object.fromEntries(url.searchParams), headers: req.headers };
    try {
      const bytes = await readBody(req);
      const body = parseJson(bytes, req.headers["content-type"]);
      entry.body = body === undefined ? (bytes.length ? { bytes: bytes.length } : undefined) : body;
      log.add(entry);
      if (!url.pathname.startsWith("/__test/")) say(`${req.method} ${url.pathname}${url.search} cookie=${maskCookie(req.headers.cookie) ?? "-"}`);

      const match = router.match(req.method === "OPTIONS" ? (req.headers["access-control-request-method"] ?? "GET") : req.method, url.pathname);
      const opts = match?.route?.handler && match.route.options ? match.route.options : {};
      const origin = allowedOrigin(req.headers.origin, { opaque: opts.cors === "sandboxed" });
      const cors = opts.cors && origin
        ? {
            "access-control-allow-origin": origin,
            "access-control-allow-methods": "GET, POST, PUT, OPTIONS",
            "access-control-allow-headers": "content-type, content-disposition",
            "access-control-max-age": "600",
            vary: "Origin",
          }
        : {};
      if (req.method === "OPTIONS") {
        res.writeHead(opts.cors && origin ? 204 : 403, cors);
        return res.end();
      }
      if (!match) return send(res, fail(404, "Not found."), cors);
      if (match.methodNotAllowed) return send(res, fail(405, "Method not allowed."), cors);

      const fault = faults.take(req.method, url.pathname, match.route.pattern);
      if (fault?.delayMs) await sleep(fault.delayMs);
      if (fault?.hang) return; // never answers; the socket stays open until the client gives up
      if (fault?.drop) return req.socket.destroy();
      if (fault?.status) return send(res, new Reply(fault.status, fault.body, fault.headers ?? {}), cors);

      if (body === Symbol.for("invalid-json")) return send(res, fail(400, "Malformed JSON body."), cors);
      const session = cookieSession(state, req.headers.cookie);
      if (!opts.public && !session) return send(res, fail(401, "Authentication credentials were not provided."), cors);
      if (session) session.lastActivity = state.clock.now();

      const key = req.method !== "GET" ? req.headers["idempotency-key"] : undefined;
      const idemKey = key ? `${req.method} ${url.pathname} ${key}` : null;
      let reply = idemKey ? state.idempotent.get(idemKey) : undefined;
      if (!reply) {
        const ctx = { req, url, query: url.searchParams, params: match.params, body, bytes, session, state, say, standin };
        try {
          reply = await match.route.handler(ctx);
        } catch (e) {
          if (!(e instanceof Refusal)) throw e;
          reply = e.reply;
        }
        if (idemKey && reply.status < 500) state.idempotent.set(idemKey, reply);
      }
      // "Commit, then lose the reply": the work is done but the client never hears of it.
      if (fault?.dropAfter) return req.socket.destroy();
      send(res, reply, cors);
    } catch (e) {
      say(`error in ${req.method} ${url.pathname}: ${e.stack ?? e}`);
      if (!res.headersSent) send(res, fail(500, "Internal server error."), {});
    }
  });
  await new Promise((resolve, reject) => {
    server.once("error", reject);
    server.listen(port, host, resolve);
  });
  const actualPort = server.address().port;
  standin.port = actualPort;
  standin.url = `https://localhost:${actualPort}`;
  standin.close = () =>
    new Promise((resolve) => {
      server.closeAllConnections?.();
      server.close(() => resolve());
    });
  return standin;
}
