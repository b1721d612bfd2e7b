import { describe, expect, it, vi } from "vitest";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("sonner", () => ({ toast: { success: (t: string) => toasts.push(t), error: (t: string) => toasts.push(t), dismiss() {} } }));

import { setBridge } from "@/native";
import { configureClient } from "./client";
import { resetSessionForTests } from "./session";
import { contentDisposition, uploadAddressAllowed, uploadFile } from "./storage";

describe("storage uploads", () => {
  it.each([
    ["MID-A1-blank.png", `inline; filename="MID-A1-blank.png"; filename*=UTF-8''MID-A1-blank.png`],
    ["MID-Ä1-blank.png", `inline; filename="MID-_1-blank.png"; filename*=UTF-8''MID-%C3%841-blank.png`],
    ['a"b\\c (1)*.png', `inline; filename="a_b_c (1)*.png"; filename*=UTF-8''a%22b%5Cc%20%281%29%2A.png`],
  ])("names %s", (name, header) => {
    expect(contentDisposition(name)).toBe(header);
  });

  it.each([
    ["https://files.example/x", true],
    ["http://127.0.0.1:9000/x", true],
    ["http://files.example/x", false],
    ["file:///etc/passwd", false],
    ["not a url", false],
  ])("sends bytes to %s: %s", (url, allowed) => {
    expect(uploadAddressAllowed(url)).toBe(allowed);
  });

  it("asks for an upload address with the client's toasts: a refusal says why", async () => {
    resetSessionForTests();
    setBridge({ invoke: async () => [null, false], listen: async () => () => {}, channel: () => ({ id: 1, close() {} }) });
    configureClient({
      baseUrl: "https://svc",
      transport: async () => new Response(JSON.stringify({ error: "File too large." }), { status: 400, headers: { "content-type": "application/json" } }),
    });
    const upload = uploadFile({ purpose: "answer_sheet_blank_page", bytes: new Uint8Array([1]), contentType: "image/png", fileName: "P-blank.png" });
    await expect(upload).rejects.toBe("Could not start upload");
    expect(toasts).toEqual(["File too large."]);
  });
});
