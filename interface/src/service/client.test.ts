import { beforeEach, describe, expect, it, vi } from "vitest";

const toasts = vi.hoisted(() => ({ calls: [] as unknown[][] }));
vi.mock("sonner", () => ({
  toast: {
    success: (text: string, o?: unknown) => toasts.calls.push(["success", text, o]),
    error: (text: string, o?: unknown) => toasts.calls.push(["error", text, o]),
    dismiss: (id: unknown) => toasts.calls.push(["dismiss", id]),
  },
}));

import { setBridge } from "@/native";
import { CALL_LIMIT_MS, FILE_LIMIT_MS, TIMED_OUT, call, configureClient, DEFAULT_USER_AGENT, userAgentOf, type Transport } from "./client";
import { toastFor } from "./outcome";
import { cookieState, resetSessionForTests, settled } from "./session";

// A native store stand-in and a transport that answers from a queue, recording each request.
const stored = new Map<string, unknown>();
function fakeStoreBridge() {
  setBridge({
    async invoke(cmd, args) {
      const a = args as { key?: string; value?: unknown };
      if (cmd === "store.get") return [stored.get(a.key!) ?? null, stored.has(a.key!)];
      if (cmd === "store.set") stored.set(a.key!, a.value);
      if (cmd === "store.delete") return stored.delete(a.key!);
      return null;
    },
    listen: async () => () => {},
    channel: () => ({ id: 1, close() {} }),
  });
}

const sent: { url: string; headers: [string, string][]; body: unknown; method?: string }[] = [];
let replies: (Response | Error)[] = [];
const transport: Transport = async (url, init) => {
  sent.push({ url, headers: init.headers as [string, string][], body: init.body, method: init.method });
  const next = replies.shift();
  if (!next || next instanceof Error) throw next?.message ?? "no reply queued";
  return next;
};

function json(status: number, body: unknown, headers: Record<string, string> = {}) {
  return new Response(status === 204 ? null : JSON.stringify(body), {
    status,
    headers: { "content-type": "application/json", ...headers },
  });
}

function header(i: number, name: string) {
  return sent[i]!.headers.find(([n]) => n.toLowerCase() === name.toLowerCase())?.[1];
}

beforeEach(() => {
  toasts.calls = [];
  sent.length = 0;
  replies = [];
  stored.clear();
  resetSessionForTests();
  fakeStoreBridge();
  configureClient({ baseUrl: "https://localhost:8000/", userAgent: DEFAULT_USER_AGENT, transport });
});

describe("toast choice", () => {
  const fieldErrors = { error: { email: ["bad"], non_field_errors: ["x"] } };
  it.each([
    ["POST 400 object error", "POST", 400, fieldErrors, undefined, { kind: "error", text: "Validation error" }],
    ["POST 400 text error", "POST", 400, { error: "Email taken" }, undefined, { kind: "error", text: "Email taken" }],
    ["PUT 422 without body", "PUT", 422, "", undefined, { kind: "error", text: "Validation error" }],
    ["POST 418 text", "POST", 418, { error: "Refused" }, undefined, { kind: "error", text: "Refused" }],
    ["DELETE 409", "DELETE", 409, {}, undefined, { kind: "error", text: "Request conflict" }],
    ["POST 401 text", "POST", 401, { error: "Session ended" }, undefined, { kind: "error", text: "Session ended" }],
    ["POST 401 plain", "POST", 401, {}, undefined, { kind: "error", text: "Unauthorized request" }],
    ["POST 451", "POST", 451, {}, undefined, { kind: "error", text: "Request blocked" }],
    ["POST 500 never the body", "POST", 500, { error: "Traceback" }, undefined, { kind: "error", text: "Something went wrong" }],
    ["POST 404 nothing", "POST", 404, { error: "gone" }, undefined, null],
    ["POST 403 nothing", "POST", 403, { error: "no" }, undefined, null],
    ["POST 502 nothing", "POST", 502, "", undefined, null],
    ["GET 500 nothing", "GET", 500, {}, undefined, null],
    ["GET 500 asked for", "GET", 500, {}, { showToast: true }, { kind: "error", text: "Something went wrong" }],
    ["POST success message", "POST", 201, { data: {}, message: "Saved" }, undefined, { kind: "success", text: "Saved" }],
    ["POST empty message", "POST", 200, { data: {}, message: "" }, undefined, null],
    ["GET success message", "GET", 200, { data: {}, message: "Hi" }, undefined, null],
    ["POST told to be quiet", "POST", 400, { error: "x" }, { showToast: false }, null],
    ["POST quiet success", "POST", 200, { message: "Saved" }, { showToast: false }, null],
  ])("%s", (_name, method, status, body, meta, expected) => {
    expect(toastFor(method, status, body, meta)).toEqual(expected);
  });
});

describe("calls", () => {
  it("sends the headers of every request and reads the envelope", async () => {
    vi.stubGlobal("location", new URL("app://localhost/assessment/"));
    replies.push(json(200, { data: { uuid: "u1" }, message: "" }));
    const r = await call({ method: "POST", path: "/v1/x/{id}/", params: { id: "a/b" }, body: { a: 1 } });
    expect(r.data).toEqual({ data: { uuid: "u1" }, message: "" });
    expect(sent[0]!.url).toBe("https://localhost:8000/v1/x/a%2Fb/");
    expect(sent[0]!.body).toBe('{"a":1}');
    expect(header(0, "Content-Type")).toBe("application/json");
    expect(header(0, "User-Agent")).toBe("Brevana Desktop");
    expect(header(0, "Referer")).toBe("app://localhost/assessment/");
    expect(header(0, "Cookie")).toBeUndefined();
  });

  it("drops Content-Type without a body", async () => {
    replies.push(json(200, {}));
    await call({ method: "GET", path: "/v1/core/auth/" });
    expect(header(0, "Content-Type")).toBeUndefined();
  });

  it.each([
    ["204", new Response(null, { status: 204 }), {}],
    ["Content-Length 0", new Response("", { status: 200, headers: { "content-type": "application/json", "content-length": "0" } }), {}],
    ["empty JSON body", new Response("", { status: 200, headers: { "content-type": "application/json" } }), {}],
    ["text", new Response("hello", { status: 200, headers: { "content-type": "text/plain" } }), "hello"],
    ["bytes", new Response(new Uint8Array([1, 2]), { status: 200, headers: { "content-type": "application/pdf" } }), new Uint8Array([1, 2])],
  ])("reads a %s reply", async (_name, response, expected) => {
    replies.push(response);
    expect((await call({ method: "GET", path: "/x/" })).data).toEqual(expected);
  });

  it("gives a stream for a reply without a content type", async () => {
    replies.push(new Response(new ReadableStream({ start: (c) => (c.enqueue(new Uint8Array([120])), c.close()) }), { status: 200 }));
    const r = await call({ method: "GET", path: "/x/" });
    expect(r.data).toBeInstanceOf(ReadableStream);
  });

  it("gives the parsed error body, or its text", async () => {
    replies.push(json(400, { error: "Bad" }), new Response("<html>", { status: 502, headers: { "content-type": "text/html" } }));
    expect((await call({ method: "POST", path: "/x/" })).error).toEqual({ error: "Bad" });
    expect((await call({ method: "POST", path: "/x/" })).error).toBe("<html>");
    expect(toasts.calls).toEqual([["error", "Bad", undefined]]);
  });

  it("replaces a loading toast with its outcome, or dismisses it when none shows", async () => {
    replies.push(json(200, { message: "Saved" }), json(200, { message: "" }), json(404, {}));
    await call({ method: "PUT", path: "/x/", body: {}, meta: { toastId: "t1" } });
    await call({ method: "PUT", path: "/x/", body: {}, meta: { toastId: "t2" } });
    await call({ method: "PUT", path: "/x/", body: {}, meta: { toastId: "t3" } });
    expect(toasts.calls).toEqual([["success", "Saved", { id: "t1" }], ["dismiss", "t2"], ["dismiss", "t3"]]);
  });

  it("on no reply logs, toasts once under network-error and fails with the error", async () => {
    const log = vi.spyOn(console, "error").mockImplementation(() => {});
    replies.push(new Error("connection refused"));
    const r = await call({ method: "POST", path: "/x/", meta: { toastId: "load" } });
    expect(r.error).toBe("connection refused");
    expect(log).toHaveBeenCalledWith("[nativeFetch] request failed before reaching the backend:", "connection refused");
    expect(toasts.calls).toEqual([
      ["error", "Could not reach the server. Check your connection.", { id: "network-error" }],
      ["dismiss", "load"],
    ]);
  });

  it("fails with the cancel text when the caller aborts", async () => {
    const c = new AbortController();
    c.abort();
    replies.push(new Error("Request cancelled"));
    const r = await call({ method: "GET", path: "/x/", signal: c.signal });
    expect(r.error).toBe("Request cancelled");
    expect(toasts.calls).toEqual([]);
  });
});

describe("time limit", () => {
  // A transport that never settles and ignores the abort: the wait must end all the same.
  const hangs: Transport = (url, init) => {
    sent.push({ url, headers: init.headers as [string, string][], body: init.body, method: init.method });
    return new Promise<Response>(() => {});
  };
  // Headers arrive, the body never ends.
  const bodyHangs: Transport = async () =>
    new Response(new ReadableStream({ pull: () => new Promise(() => {}) }), { status: 200, headers: { "content-type": "application/json" } });

  it.each([
    ["a call", hangs, {}, CALL_LIMIT_MS],
    ["a file", hangs, { responseType: "bytes" as const }, FILE_LIMIT_MS],
    ["a call's own limit", hangs, { timeoutMs: 5000 }, 5000],
    ["a limit of 0, which is none of its own", hangs, { timeoutMs: 0 }, CALL_LIMIT_MS],
    ["a body that never ends", bodyHangs, {}, CALL_LIMIT_MS],
  ])("%s ends as no reply at its limit, with a toast that says so", async (_name, t, extra, limit) => {
    vi.useFakeTimers();
    try {
      vi.spyOn(console, "error").mockImplementation(() => {});
      configureClient({ transport: t });
      let outcome: unknown;
      void call({ method: "GET", path: "/x/", ...extra }).then((r) => (outcome = r));
      await vi.advanceTimersByTimeAsync(limit - 1);
      expect(outcome).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(outcome).toMatchObject({ error: TIMED_OUT });
      expect(toasts.calls).toEqual([["error", "The server did not answer in time. Check your connection, then try again.", { id: "network-error" }]]);
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      configureClient({ transport });
      vi.useRealTimers();
    }
  });

  it("a reply in time clears its timer", async () => {
    vi.useFakeTimers();
    try {
      replies.push(json(200, { data: 1 }));
      expect((await call({ method: "GET", path: "/x/" })).data).toEqual({ data: 1 });
      expect(vi.getTimerCount()).toBe(0);
    } finally {
      vi.useRealTimers();
    }
  });
});

describe("session cookie", () => {
  it("keeps the first segment and sends exactly that next time", async () => {
    replies.push(json(200, {}, { "set-cookie": "sessionid=abc; Path=/; HttpOnly" }), json(200, {}));
    await call({ method: "POST", path: "/v1/core/auth/verify_otp/" });
    await call({ method: "GET", path: "/v1/core/auth/" });
    expect(header(1, "Cookie")).toBe("sessionid=abc");
    await settled();
    expect(stored.get("session_cookie")).toBe("sessionid=abc");
  });

  it("keeps the later of two replies close together, in memory and on disk", async () => {
    replies.push(json(200, {}, { "set-cookie": "sessionid=one" }), json(200, {}, { "set-cookie": "sessionid=two" }));
    await Promise.all([call({ method: "GET", path: "/a/" }), call({ method: "GET", path: "/b/" })]);
    await settled();
    expect(cookieState.getState().cookie).toBe("sessionid=two");
    expect(stored.get("session_cookie")).toBe("sessionid=two");
  });

  it("restores the stored cookie; clearing removes it", async () => {
    stored.set("session_cookie", "sessionid=zz");
    await cookieState.getState().hydrate();
    expect(cookieState.getState()).toMatchObject({ cookie: "sessionid=zz", hydrated: true });
    await cookieState.getState().clearCookie();
    expect(stored.has("session_cookie")).toBe(false);
  });
});

describe("User-Agent", () => {
  it("names the program and the system once configured", async () => {
    const ua = userAgentOf({ name: "Brevana Desktop", version: "0.1.9", platform: "linux", osVersion: "12", arch: "x86_64" });
    expect(ua).toBe("Brevana Desktop/0.1.9 (linux 12; x86_64)");
    configureClient({ userAgent: ua });
    replies.push(json(200, {}));
    await call({ method: "GET", path: "/x/" });
    expect(header(0, "User-Agent")).toBe(ua);
  });
});
