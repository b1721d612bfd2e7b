import { QueryClient } from "@tanstack/react-query";
import { describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { success() {}, error() {}, dismiss() {} } }));

import { setBridge } from "@/native";
import { configureClient } from "@/service";
import { CORE_AUTH_KEY, startupDeps } from "./wiring";

describe("start-up wiring", () => {
  it("asks for the current user through the query cache under its own key", async () => {
    setBridge({ invoke: async () => [null, false], listen: async () => () => {}, channel: () => ({ id: 1, close() {} }) });
    const user = { uuid: "u1", username: "demo", has_pin: true, locked: false, modules: [] };
    const urls: string[] = [];
    configureClient({
      baseUrl: "https://svc",
      transport: async (url) => (urls.push(url), new Response(JSON.stringify({ data: user }), { status: 200, headers: { "content-type": "application/json" } })),
    });
    const queryClient = new QueryClient();
    const deps = startupDeps({ onStep() {}, onUpdate() {} }, queryClient);
    expect(await deps.currentUser(1000)).toMatchObject({ uuid: "u1", username: "demo" });
    expect(urls).toEqual(["https://svc/v1/core/auth/"]);
    expect(queryClient.getQueryData(CORE_AUTH_KEY)).toEqual({ data: user });
  });
});
