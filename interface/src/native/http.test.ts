import { afterEach, describe, expect, it } from "vitest";
import { setBridge, type NativeBridge } from "./bridge";
import { fetch, headerPairs, setCookies } from "./http";

function b64(text: string): string {
  return btoa(text);
}

// A native HTTP client stand-in: one reply head and a list of body chunks per request.
function fakeHttp(status: number, headers: [string, string][], chunks: string[]) {
  const calls: [string, unknown][] = [];
  let read = 0;
  const bridge: NativeBridge = {
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      switch (cmd) {
        case "http.fetch":
          return 7;
        case "http.send":
          return { rid: 7, status, statusText: "S", url: "https://localhost:8000/final", headers };
        case "http.read_body": {
          const i = read++;
          return { data: i < chunks.length ? b64(chunks[i] ?? "") : "", done: i >= chunks.length - 1 };
        }
        default:
          return null;
      }
    },
    listen: async () => () => {},
    channel: () => ({ id: 1, close() {} }),
  };
  setBridge(bridge);
  return calls;
}

afterEach(() => setBridge(null));

describe("native fetch", () => {
  it("sends method, headers and base64 body, and streams the reply", async () => {
    const calls = fakeHttp(200, [["set-cookie", "a=1"], ["set-cookie", "sessionid=x"]], ["hel", "lo"]);
    const r = await fetch("https://localhost:8000/v1/x", {
      method: "post",
      headers: [["Cookie", "sessionid=abc"], ["User-Agent", "Brevana Desktop/0.1.9"]],
      body: "hi",
    });
    expect(await r.text()).toBe("hello");
    expect(r.status).toBe(200);
    expect(r.url).toBe("https://localhost:8000/final");
    expect(setCookies(r)).toEqual(["a=1", "sessionid=x"]);
    expect(headerPairs(r)).toEqual([["set-cookie", "a=1"], ["set-cookie", "sessionid=x"]]);
    expect(calls[0]).toEqual([
      "http.fetch",
      {
        method: "POST",
        url: "https://localhost:8000/v1/x",
        headers: [["Cookie", "sessionid=abc"], ["User-Agent", "Brevana Desktop/0.1.9"]],
        body: b64("hi"),
        maxRedirections: null,
        connectTimeout: null,
        timeout: null,
      },
    ]);
  });

  it("gives a null body for 204 and releases the request", async () => {
    const calls = fakeHttp(204, [], []);
    const r = await fetch("https://localhost:8000/v1/x");
    expect(r.body).toBeNull();
    expect(calls.map(([c]) => c)).toEqual(["http.fetch", "http.send", "http.cancel"]);
  });

  it("rejects with the plain text when aborted before sending", async () => {
    fakeHttp(200, [], []);
    const c = new AbortController();
    c.abort();
    await expect(fetch("https://localhost:8000/", { signal: c.signal })).rejects.toBe("Request cancelled");
  });
});
