import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { success() {}, error() {}, dismiss() {} } }));

import { setBridge } from "@/native";
import { callOrThrow, configureClient } from "./client";
import { shouldRetry } from "./query";
import { resetSessionForTests } from "./session";

let status = 500;
beforeEach(() => {
  resetSessionForTests();
  setBridge({ invoke: async () => [null, false], listen: async () => () => {}, channel: () => ({ id: 1, close() {} }) });
  configureClient({
    baseUrl: "https://svc",
    transport: async () => new Response(JSON.stringify({ error: "x" }), { status, headers: { "content-type": "application/json" } }),
  });
});

const failureOf = (s: number) => {
  status = s;
  return callOrThrow({ method: "GET", path: "/x/" }).catch((e: unknown) => e);
};

describe("query retries", () => {
  it("tries a query without reply or with a server error three more times, a refusal never", async () => {
    const serverError = await failureOf(503);
    expect([0, 1, 2, 3].map((n) => shouldRetry(n, serverError))).toEqual([true, true, true, false]);
    expect([0, 1, 2, 3].map((n) => shouldRetry(n, "could not connect"))).toEqual([true, true, true, false]);
    expect(shouldRetry(0, await failureOf(401))).toBe(false);
  });
});
