import "@/ui/testing/dom";
import { act, cleanup, renderHook } from "@testing-library/react";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { success() {}, error() {}, dismiss() {} } }));

import { call, configureClient, RECHECK_MS } from "@/service";
import { useOnline } from "./useOnline";

let up: boolean;
let asked: string[];

beforeEach(() => {
  vi.useFakeTimers();
  vi.spyOn(console, "error").mockImplementation(() => {});
  up = true;
  asked = [];
  configureClient({
    baseUrl: "https://127.0.0.1:8000",
    transport: async (url) => {
      asked.push(url);
      if (!up) throw "error sending request: could not connect to server";
      return new Response(JSON.stringify({ error: "Unauthorized" }), { status: 401, headers: { "content-type": "application/json" } });
    },
  });
});

afterEach(() => {
  cleanup();
  vi.restoreAllMocks();
  vi.useRealTimers();
});

describe("online", () => {
  it("means the service answers, whatever the web view says of the network, and comes back by itself", async () => {
    vi.spyOn(navigator, "onLine", "get").mockReturnValue(false);
    const { result } = renderHook(() => useOnline());
    await act(async () => void window.dispatchEvent(new Event("offline")));
    // The service on this machine answered the question the event raised (a 401 is an answer).
    expect(asked).toEqual(["https://127.0.0.1:8000/"]);
    expect(result.current).toBe(true);

    up = false;
    await act(async () => void (await call({ method: "GET", path: "/v1/x/" })));
    expect(result.current).toBe(false);

    up = true;
    await act(async () => void (await vi.advanceTimersByTimeAsync(RECHECK_MS)));
    expect(result.current).toBe(true);
  });
});
