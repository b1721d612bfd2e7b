// The one client of the platform's web service. Every request leaves through the native HTTP
// client (so it can carry Cookie, Referer and User-Agent and read set-cookie); a call never throws:
// it resolves {data} or {error}, with the toast its outcome calls for.
import { toast } from "sonner";
import { fetch as nativeFetch, setCookies } from "@/native";
import { noReply, replied, setProbe, slowReply } from "./connection";
import { buildUrl, jsonBody, operationName, type Query } from "./encoding";
import { withinLimit } from "./limit";
import { CANCELLED, NETWORK_ERROR_TOAST, TIMED_OUT_TOAST, toastFor, type CallMeta } from "./outcome";
import { cookieFromSetCookie, cookieState } from "./session";
import { apiBase } from "./settings";

export type Method = "GET" | "POST" | "PUT" | "PATCH" | "DELETE";
export type Transport = (url: string, init: RequestInit) => Promise<Response>;

// The options of a call whose failure its caller reports in its own words.
export const QUIET = { showToast: false } as const;

export interface CallOptions {
  method: Method;
  path: string;
  params?: Record<string, string | number>;
  query?: Query;
  body?: unknown;
  headers?: Record<string, string>;
  // Another body type than JSON (the body is then sent as given).
  contentType?: string;
  meta?: CallMeta;
  signal?: AbortSignal;
  // Gives up (as "no reply") after this many milliseconds; CALL_LIMIT_MS (files FILE_LIMIT_MS) by default.
  timeoutMs?: number;
  // "bytes": a 2xx body is read as raw bytes whatever its content type says (files).
  responseType?: "bytes";
}

export interface CallRequest {
  method: Method;
  url: string;
}

// The service's reply envelope.
export interface Envelope<T> {
  data: T;
  message?: string;
}

export type CallResult<T> =
  | { data: T; error?: undefined; request: CallRequest; response: Response }
  | { data?: undefined; error: unknown; request: CallRequest; response?: Response };

export const TIMED_OUT = "Request timed out";
export const DEFAULT_USER_AGENT = "Brevana Desktop";

const config = {
  baseUrl: apiBase,
  userAgent: DEFAULT_USER_AGENT,
  transport: nativeFetch as Transport,
};

export function configureClient(options: { baseUrl?: string; userAgent?: string; transport?: Transport }): void {
  if (options.baseUrl !== undefined) config.baseUrl = options.baseUrl.replace(/\/$/, "");
  if (options.userAgent !== undefined) config.userAgent = options.userAgent;
  if (options.transport !== undefined) config.transport = options.transport;
}

export function clientBaseUrl(): string {
  return config.baseUrl;
}

export function userAgentOf(info: { name: string; version: string; platform: string; osVersion: string; arch: string }): string {
  return `${info.name}/${info.version} (${info.platform} ${info.osVersion}; ${info.arch})`;
}

const NO_BODY = new Set([101, 103, 204, 205, 304]);

async function readData(response: Response, responseType: CallOptions["responseType"]): Promise<unknown> {
  if (responseType === "bytes") {
    return NO_BODY.has(response.status) ? new Uint8Array() : new Uint8Array(await response.arrayBuffer());
  }
  const type = (response.headers.get("content-type") ?? "").toLowerCase();
  const isJson = type.includes("json");
  if (NO_BODY.has(response.status) || response.headers.get("content-length") === "0") {
    return isJson || response.status === 204 ? {} : null;
  }
  if (!type) return response.body;
  if (isJson) {
    const text = await response.text();
    return text.trim() === "" ? {} : JSON.parse(text);
  }
  if (type.startsWith("text/")) return response.text();
  if (/^(application|image|audio|video)\//.test(type)) return new Uint8Array(await response.arrayBuffer());
  return response.text();
}

async function readError(response: Response): Promise<unknown> {
  const text = await response.text().catch(() => "");
  try {
    return JSON.parse(text);
  } catch {
    return text;
  }
}

// The reply's Set-Cookie values: kept beside the reply by the native fetch (a web view drops them
// from the headers of a Response built in script), or from the headers of any other transport's.
function setCookieHeaders(response: Response): string[] {
  const native = setCookies(response);
  if (native.length) return native;
  const all = response.headers.getSetCookie?.() ?? [];
  const single = response.headers.get("set-cookie");
  return all.length ? all : single ? [single] : [];
}

// When a reply carries several cookies, the session's own is kept; otherwise the first.
function storeCookie(response: Response): void {
  const headers = setCookieHeaders(response);
  if (!headers.length) return;
  const chosen = headers.find((h) => h.trimStart().startsWith("sessionid=")) ?? headers[0]!;
  cookieState.getState().setCookie(cookieFromSetCookie(chosen));
}

function showOutcomeToast(method: string, status: number, body: unknown, meta: CallMeta | undefined): void {
  const choice = toastFor(method, status, body, meta);
  const id = meta?.toastId;
  if (choice) {
    const show = choice.kind === "success" ? toast.success : toast.error;
    show(choice.text, id === undefined ? undefined : { id });
  } else if (id !== undefined) {
    // A loading toast never outlives its call.
    toast.dismiss(id);
  }
}

function describe(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

function headersFor(options: CallOptions, hasBody: boolean): [string, string][] {
  const out: [string, string][] = [];
  if (hasBody) out.push(["Content-Type", options.contentType ?? "application/json"]);
  out.push(["Referer", globalThis.location?.href ?? ""]);
  out.push(["User-Agent", config.userAgent]);
  const cookie = cookieState.getState().cookie;
  if (cookie) out.push(["Cookie", cookie]);
  for (const [name, value] of Object.entries(options.headers ?? {})) out.push([name, value]);
  return out;
}

// Every call has a time limit, so nothing the user waits on can wait for good: a reply (body
// included) that has not come in by then counts as none. Files get longer.
export const CALL_LIMIT_MS = 30000;
export const FILE_LIMIT_MS = 120000;

type Exchange = { failed: string } | { response: Response; payload?: unknown; readFailed?: string };

async function exchange(options: CallOptions, url: string, init: RequestInit): Promise<Exchange> {
  let response: Response;
  try {
    response = await config.transport(url, init);
  } catch (reason) {
    return { failed: describe(reason) };
  }
  replied();
  storeCookie(response);
  const ok = response.status >= 200 && response.status < 300;
  try {
    return { response, payload: ok ? await readData(response, options.responseType) : await readError(response) };
  } catch (reason) {
    return { response, readFailed: describe(reason) };
  }
}

export async function call<T = unknown>(options: CallOptions): Promise<CallResult<T>> {
  const url = buildUrl(config.baseUrl, options.path, options.params, options.query);
  const request: CallRequest = { method: options.method, url };
  const hasBody = options.body !== undefined && options.body !== null;
  const body = !hasBody ? undefined : options.contentType ? (options.body as BodyInit) : jsonBody(options.body);

  const own = options.timeoutMs;
  const limit = own !== undefined && own > 0 ? own : options.responseType === "bytes" ? FILE_LIMIT_MS : CALL_LIMIT_MS;
  const outcome = await withinLimit(
    limit,
    (late) => exchange(options, url, { method: options.method, headers: headersFor(options, hasBody), body, signal: options.signal ? AbortSignal.any([options.signal, late]) : late }),
    "late" as const,
  );
  const dismissLoading = () => {
    if (options.meta?.toastId !== undefined) toast.dismiss(options.meta.toastId);
  };

  if (outcome === "late" || "failed" in outcome) {
    const error = options.signal?.aborted ? CANCELLED : outcome === "late" ? TIMED_OUT : outcome.failed;
    if (error === TIMED_OUT) slowReply();
    else if (error !== CANCELLED) noReply();
    if (error !== CANCELLED) {
      console.error("[nativeFetch] request failed before reaching the backend:", error);
      const shown = error === TIMED_OUT ? TIMED_OUT_TOAST : NETWORK_ERROR_TOAST;
      toast.error(shown.text, { id: shown.id });
    }
    dismissLoading();
    return { error, request };
  }
  const { response } = outcome;
  if (outcome.readFailed !== undefined) {
    dismissLoading();
    return { error: outcome.readFailed, request, response };
  }
  const ok = response.status >= 200 && response.status < 300;
  showOutcomeToast(options.method, response.status, outcome.payload, options.meta);
  return ok ? { data: outcome.payload as T, request, response } : { error: outcome.payload, request, response };
}

// Whether the service answers at all: any reply to its root address, whatever its status, within
// PROBE_LIMIT_MS. The root is asked so that one endpoint that hangs is not taken for the service.
export const PROBE_LIMIT_MS = 10000;
const PROBE: CallOptions = { method: "GET", path: "/" };

setProbe(() =>
  withinLimit(
    PROBE_LIMIT_MS,
    async (signal) => {
      const response = await config.transport(buildUrl(config.baseUrl, PROBE.path), { method: PROBE.method, headers: headersFor(PROBE, false), signal });
      storeCookie(response);
      await response.arrayBuffer().catch(() => {});
      return true;
    },
    false,
  ).catch(() => false),
);

// For the query cache: the same call, rejecting with `error` instead of resolving with it.
const refusals = new WeakMap<object, number>();

// The status of a reply whose error a query rejected with (none for no reply or a text body).
export function refusalStatus(error: unknown): number | null {
  return error && typeof error === "object" ? (refusals.get(error) ?? null) : null;
}

export async function callOrThrow<T = unknown>(options: CallOptions): Promise<T> {
  const result = await call<T>(options);
  if (result.error !== undefined) {
    if (result.error && typeof result.error === "object" && result.response) refusals.set(result.error, result.response.status);
    throw result.error;
  }
  return result.data as T;
}

// The query-cache key of a generated call: [{_id, baseUrl, path?, query?, body?, headers?}].
export function callKey(options: Pick<CallOptions, "method" | "path" | "params" | "query" | "body" | "headers">) {
  const key: Record<string, unknown> = { _id: operationName(options.method, options.path), baseUrl: config.baseUrl };
  if (options.params) key.path = options.params;
  if (options.query) key.query = options.query;
  if (options.body !== undefined) key.body = options.body;
  if (options.headers) key.headers = options.headers;
  return [key] as const;
}

// The payload of a call's envelope, for query functions.
export async function fetchData<T = unknown>(options: CallOptions): Promise<T> {
  const envelope = await callOrThrow<Envelope<T> | undefined>(options);
  return (envelope && typeof envelope === "object" ? envelope.data : undefined) as T;
}
