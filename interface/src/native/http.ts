// fetch() over the native HTTP client: the request leaves from the native side (scope-checked,
// no cookie jar), the reply comes back as a standard Response whose body streams chunk by chunk.
//
// A browser engine drops `Set-Cookie` from any Response built in script, so the reply's headers
// are also kept as they came, every pair in order: read them with `headerPairs(response)` or just
// the cookies with `setCookies(response)`.
import { pluginCall } from "./bridge";

export interface NativeRequestInit extends RequestInit {
  connectTimeout?: number;
  maxRedirections?: number;
  // Milliseconds for the whole request (connecting, redirects and the entire body); past it the
  // request fails with "request timed out after {n} ms".
  timeout?: number;
}

export type HeaderPair = [name: string, value: string];

const rawHeaders = new WeakMap<Response, HeaderPair[]>();

// Every header of a reply from `fetch` below, names as the server wrote them, in order, repeats kept.
export function headerPairs(response: Response): HeaderPair[] {
  return (rawHeaders.get(response) ?? []).map(([n, v]) => [n, v]);
}

// The values of every `Set-Cookie` header, in the order received. When one reply sets the same
// cookie twice, the later one is the one that holds, as in a browser's cookie store.
export function setCookies(response: Response): string[] {
  return headerPairs(response)
    .filter(([name]) => name.toLowerCase() === "set-cookie")
    .map(([, value]) => value);
}

interface Head {
  rid: number;
  status: number;
  statusText: string;
  url: string;
  headers: [string, string][];
}

const CANCELLED = "Request cancelled";
const NULL_BODY = new Set([101, 103, 204, 205, 304]);

function toBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}

function fromBase64(text: string): Uint8Array {
  const s = atob(text);
  const out = new Uint8Array(s.length);
  for (let i = 0; i < s.length; i++) out[i] = s.charCodeAt(i);
  return out;
}

async function bodyBytes(body: BodyInit | null | undefined): Promise<string | null> {
  if (body === null || body === undefined) return null;
  const bytes = new Uint8Array(await new Response(body).arrayBuffer());
  return toBase64(bytes);
}

export async function fetch(url: string, init: NativeRequestInit = {}): Promise<Response> {
  const signal = init.signal;
  if (signal?.aborted) throw CANCELLED;
  const headers: [string, string][] = [];
  new Headers(init.headers).forEach((value, name) => headers.push([name, value]));
  // Headers() merges Set-Cookie-like duplicates; pairs given as an array are kept as given.
  if (Array.isArray(init.headers)) headers.splice(0, headers.length, ...(init.headers as [string, string][]));

  const rid = await pluginCall<number>("http.fetch", {
    method: (init.method ?? "GET").toUpperCase(),
    url,
    headers,
    body: await bodyBytes(init.body),
    maxRedirections: init.maxRedirections ?? null,
    connectTimeout: init.connectTimeout ?? null,
    timeout: init.timeout ?? null,
  });
  const abort = () => void pluginCall("http.cancel", { rid }).catch(() => {});
  signal?.addEventListener("abort", abort, { once: true });

  let head: Head;
  try {
    head = await pluginCall<Head>("http.send", { rid });
  } catch (e) {
    throw signal?.aborted ? CANCELLED : e;
  }

  const responseHeaders = new Headers();
  for (const [name, value] of head.headers) responseHeaders.append(name, value);
  const body = NULL_BODY.has(head.status)
    ? null
    : new ReadableStream<Uint8Array>({
        async pull(controller) {
          try {
            const chunk = await pluginCall<{ data: string; done: boolean }>("http.read_body", { rid });
            const bytes = fromBase64(chunk.data);
            if (bytes.length) controller.enqueue(bytes);
            if (chunk.done) {
              signal?.removeEventListener("abort", abort);
              controller.close();
            }
          } catch (e) {
            controller.error(signal?.aborted ? CANCELLED : e);
          }
        },
        cancel() {
          void pluginCall("http.cancel_body", { rid }).catch(() => {});
        },
      });
  if (body === null) {
    signal?.removeEventListener("abort", abort);
    void pluginCall("http.cancel", { rid }).catch(() => {});
  }
  const response = new Response(body, { status: head.status, statusText: head.statusText, headers: responseHeaders });
  Object.defineProperty(response, "url", { value: head.url });
  rawHeaders.set(response, head.headers.map(([n, v]) => [n, v]));
  return response;
}
