// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { success() {}, error() {}, dismiss() {} } }));

import { setBridge } from "@/native";
import { call, callKey, configureClient, type Transport } from "@/service";
import { resetSessionForTests } from "@/service/session";
import { duplicatesCall, isSheetQuery, uploadedCopy, uploadedCountCall } from "@/service/sheets";
import { serviceConsole } from "./consoleService";

const sent: { url: string; method?: string; body: unknown; signal?: AbortSignal | null }[] = [];
let reply: () => Response | Promise<Response>;
const transport: Transport = async (url, init) => {
  sent.push({ url, method: init.method, body: init.body, signal: init.signal });
  return reply();
};
const json = (status: number, body: unknown) => new Response(JSON.stringify(body), { status, headers: { "content-type": "application/json" } });

beforeEach(() => {
  sent.length = 0;
  resetSessionForTests();
  setBridge({ invoke: async () => [null, false], listen: async () => () => {}, channel: () => ({ id: 1, close() {} }) });
  configureClient({ baseUrl: "https://svc", transport });
});

describe("the console's web-service calls", () => {
  it("duplicate check: the values in the body, the count or 0, a refusal rejects", async () => {
    const signal = new AbortController().signal;
    reply = () => json(200, { data: { duplicate_count: 2 } });
    expect(await serviceConsole.duplicateCount("F1", { roll: "1234" }, signal)).toBe(2);
    expect(sent[0]).toMatchObject({ url: "https://svc/v1/digital_evaluation/scanned_answer_sheet/by_format/F1/duplicate_check/", method: "POST", body: '{"parsed_fields":{"roll":"1234"}}' });
    reply = () => json(200, { data: {} });
    expect(await serviceConsole.duplicateCount("F1", {}, signal)).toBe(0);
    reply = () => json(500, { error: "boom" });
    await expect(serviceConsole.duplicateCount("F1", {}, signal)).rejects.toEqual({ error: "boom" });
  });

  it("duplicate check: aborting the signal ends the call", async () => {
    const abort = new AbortController();
    reply = () => new Promise<Response>((_, reject) => sent[0]!.signal!.addEventListener("abort", () => reject(new Error("aborted"))));
    const pending = serviceConsole.duplicateCount("F1", {}, abort.signal);
    abort.abort();
    await expect(pending).rejects.toBeDefined();
  });

  it("blank page: the bytes, null for none, a failure rejects", async () => {
    reply = () => new Response(new Uint8Array([0x89, 0x50]), { status: 200, headers: { "content-type": "image/png" } });
    expect(await serviceConsole.blankPage("P1")).toEqual(new Uint8Array([0x89, 0x50]));
    expect(sent[0]!.url).toBe("https://svc/v1/digital_evaluation/answer_sheet_format_policy/P1/blank_page/");
    reply = () => json(404, { error: "No blank page." });
    expect(await serviceConsole.blankPage("P1")).toBeNull();
    reply = () => json(503, { error: "down" });
    await expect(serviceConsole.blankPage("P1")).rejects.toEqual({ error: "down" });
  });
  it.each([
    ["image/png", { "content-type": "image/png" }],
    ["text/plain", { "content-type": "text/plain" }],
    ["no content type", {}],
  ])("files come back as raw bytes whatever the content type says: %s", async (_name, headers) => {
    const body = new Uint8Array([0x25, 0x50, 0xff, 0x00]);
    reply = () => new Response(body, { status: 200, headers });
    expect(await serviceConsole.blankPage("P1")).toEqual(body);
    expect(await uploadedCopy("S1", "masked_copy")).toEqual(body);
    expect(sent[1]!.url).toBe("https://svc/v1/digital_evaluation/scanned_answer_sheet/detail/S1/masked_copy/");
  });

  it("duplicates: the values as one JSON text in the address", async () => {
    reply = () => json(200, { data: { rows: [] } });
    await call(duplicatesCall("F1", { roll: "12 4", qp: "101" }));
    const url = new URL(sent[0]!.url);
    expect(url.searchParams.get("parsed_fields")).toBe('{"roll":"12 4","qp":"101"}');
    expect([url.searchParams.get("default"), url.searchParams.get("page"), url.searchParams.get("limit")]).toEqual(["true", "1", "20"]);
    expect(JSON.parse(sent[0]!.body as string)).toEqual({ filters: { id: "", combinator: "and", rules: [] }, sorts: [], fields: [] });
  });

  it("recognises the sheet queries for a refresh after a change", () => {
    expect(isSheetQuery(callKey(uploadedCountCall("F1")))).toBe(true);
    expect(isSheetQuery(callKey({ method: "GET", path: "/v1/core/auth/" }))).toBe(false);
  });
});
