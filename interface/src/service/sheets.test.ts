import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { success() {}, error() {}, dismiss() {} } }));

import { setBridge } from "@/native";
import { TIMED_OUT, callKey, configureClient, type Transport } from "./client";
import { BLANK_PAGE_LIMIT_MS, EXAM_SESSIONS_LIMIT_MS, blankPage, examSessions } from "./records";
import { policyTemplate } from "@/rules/testing/templates";
import { resetSessionForTests } from "./session";
import { NO_SHEET_DATA, createSheet, duplicateCount, duplicatesQuery, isSheetQuery, refusalText, uploadedCopy, uploadedCountQuery } from "./sheets";
import { NO_UPLOAD_DATA, requestUpload } from "./storage";

const sent: { url: string; init: RequestInit }[] = [];
let reply: () => Response | Promise<Response>;
const transport: Transport = async (url, init) => {
  sent.push({ url, init });
  return reply();
};
const json = (status: number, body?: unknown) =>
  new Response(body === undefined ? null : JSON.stringify(body), { status, headers: body === undefined ? {} : { "content-type": "application/json" } });

beforeEach(() => {
  sent.length = 0;
  resetSessionForTests();
  setBridge({ invoke: async () => [null, false], listen: async () => () => {}, channel: () => ({ id: 1, close() {} }) });
  configureClient({ baseUrl: "https://svc", transport });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

describe("refusal text", () => {
  it.each([
    [{ error: "Window closed." }, "Window closed."],
    [{ error: { roll_number: ["Already used."] } }, "roll_number: Already used."],
    [{ error: { non_field_errors: ["Duplicate sheet."] } }, "Duplicate sheet."],
    [{ error: { roll_number: ["A."], question_paper_id: "B." } }, "roll_number: A.; question_paper_id: B."],
    [{ error: { parsed_data: { fields: ["Bad."] }, x: { non_field_errors: ["C."] } } }, "parsed_data.fields: Bad.; x: C."],
    [{ error: { a: [1, null, "D."], b: 5 } }, "a: D."],
    [{ error: {} }, "The server refused it (status 409)."],
    [{ error: "" }, "The server refused it (status 409)."],
    [{}, "The server refused it (status 409)."],
    ["", "The server refused it (status 409)."],
    [["x"], "The server refused it (status 409)."],
  ])("%j -> %s", (body, text) => expect(refusalText(409, body)).toBe(text));
});

const body = { full_copy: "f", masked_copy: "m", parsed_data: { fields: [] }, scanning_window_format: "F", scanned_at: "t" };

describe("upload calls", () => {
  it("asks for an upload address and rejects a reply without one", async () => {
    reply = () => json(200, { data: { uuid: "u1", presigned_url: "https://s/u1" } });
    const asked = { purpose: "scanned_answer_sheet", fileName: "a.pdf", contentType: "application/pdf", contentLength: 12, timeoutMs: 60000 };
    expect(await requestUpload(asked)).toEqual({ uuid: "u1", presigned_url: "https://s/u1" });
    expect(JSON.parse(sent[0]!.init.body as string)).toEqual({ purpose: "scanned_answer_sheet", content_length: 12, content_type: "application/pdf", file_name: "a.pdf" });
    expect(sent[0]!.init.signal).toBeInstanceOf(AbortSignal);
    reply = () => json(200, { data: null });
    await expect(requestUpload(asked)).rejects.toBe(NO_UPLOAD_DATA);
  });

  it.each([
    [400, { error: { roll_number: ["Bad."] } }, { refused: "roll_number: Bad." }],
    [409, undefined, { refused: "The server refused it (status 409)." }],
    [418, { error: "No." }, { refused: "No." }],
    [422, { error: { non_field_errors: ["Closed."] } }, { refused: "Closed." }],
    [200, { data: { uuid: "s1" } }, { uuid: "s1" }],
    // A conflict is this copy's own sheet only when it shows it: this full copy or this request key.
    [409, { error: "Already uploaded.", data: { uuid: "s0", full_copy: "f" } }, { uuid: "s0" }],
    [409, { error: "Already uploaded.", data: { uuid: "s0", idempotency_key: "sheet-f-1" } }, { uuid: "s0" }],
    [409, { error: "Already uploaded.", data: { uuid: "s0" } }, { refused: "Already uploaded." }],
    [409, { error: "Same IDs as sheet s9.", data: { uuid: "s9", full_copy: "other" } }, { refused: "Same IDs as sheet s9." }],
    [409, { error: "Already uploaded.", data: { uuid: "s9", idempotency_key: "sheet-g-1" } }, { refused: "Already uploaded." }],
    [409, { error: "Already uploaded.", data: { uuid: "", full_copy: "f" } }, { refused: "Already uploaded." }],
    [400, { error: "Bad.", data: { uuid: "s0" } }, { refused: "Bad." }],
  ])("sheet creation answered %i %j", async (status, reply_, outcome) => {
    reply = () => json(status, reply_);
    expect(await createSheet(body, "sheet-f-1")).toEqual(outcome);
    expect(new Headers(sent[0]!.init.headers as [string, string][]).get("idempotency-key")).toBe("sheet-f-1");
  });

  it.each([
    ["500", () => json(500, { error: "boom" })],
    ["401", () => json(401, { error: "Signed out." })],
    ["no uuid", () => json(200, { data: {} })],
    ["no reply", () => Promise.reject("connection refused")],
  ])("sheet creation without data (%s) fails", async (_name, r) => {
    reply = r;
    await expect(createSheet(body, "k")).rejects.toBe(NO_SHEET_DATA);
  });
});

describe("the console's web-service calls", () => {
  it("duplicate check: the values in the body, the count or 0, a refusal rejects", async () => {
    const signal = new AbortController().signal;
    reply = () => json(200, { data: { duplicate_count: 2 } });
    expect(await duplicateCount("F1", { roll: "1234" }, signal)).toBe(2);
    expect(sent[0]!.url).toBe("https://svc/v1/digital_evaluation/scanned_answer_sheet/by_format/F1/duplicate_check/");
    expect(sent[0]!.init).toMatchObject({ method: "POST", body: '{"parsed_fields":{"roll":"1234"}}' });
    reply = () => json(200, { data: {} });
    expect(await duplicateCount("F1", {}, signal)).toBe(0);
    reply = () => json(500, { error: "boom" });
    await expect(duplicateCount("F1", {}, signal)).rejects.toEqual({ error: "boom" });
  });

  it("duplicate check: aborting the signal ends the call", async () => {
    const abort = new AbortController();
    reply = () => new Promise<Response>((_, reject) => sent[0]!.init.signal!.addEventListener("abort", () => reject(new Error("aborted"))));
    const pending = duplicateCount("F1", {}, abort.signal);
    abort.abort();
    await expect(pending).rejects.toBeDefined();
  });

  it("blank page: the bytes, null for none, a failure rejects", async () => {
    reply = () => new Response(new Uint8Array([0x89, 0x50]), { status: 200, headers: { "content-type": "image/png" } });
    expect(await blankPage("P1")).toEqual(new Uint8Array([0x89, 0x50]));
    expect(sent[0]!.url).toBe("https://svc/v1/digital_evaluation/answer_sheet_format_policy/P1/blank_page/");
    reply = () => json(404, { error: "No blank page." });
    expect(await blankPage("P1")).toBeNull();
    reply = () => json(503, { error: "down" });
    await expect(blankPage("P1")).rejects.toEqual({ error: "down" });
  });

  it("exam sessions: one whose template fails its check stays, without the template, saying why", async () => {
    const policy = (template: unknown) => ({ uuid: "P", name: "Maths", short_name: "M", template });
    const good = policyTemplate();
    reply = () =>
      json(200, {
        data: [
          { uuid: "A", format_policy: policy(good) },
          { uuid: "B", format_policy: policy({ ...good, page_width: "wide" }) },
          { format_policy: policy(good) },
        ],
      });
    const sessions = await examSessions();
    expect(sessions.map((s) => [s.uuid, s.format_policy?.template ? "template" : null, s.template_problem])).toEqual([
      ["A", "template", undefined],
      ["B", null, expect.stringMatching(/^page_width: /)],
    ]);
  });

  it.each([
    ["blank page", () => blankPage("P1"), BLANK_PAGE_LIMIT_MS],
    ["exam sessions", () => examSessions(), EXAM_SESSIONS_LIMIT_MS],
  ])("%s: a reply that never comes fails at its limit", async (_name, ask, limit) => {
    vi.useFakeTimers();
    try {
      reply = () => new Promise<Response>(() => {});
      let failed: unknown;
      ask().catch((e: unknown) => (failed = e));
      await vi.advanceTimersByTimeAsync(limit - 1);
      expect(failed).toBeUndefined();
      await vi.advanceTimersByTimeAsync(1);
      expect(failed).toBe(TIMED_OUT);
    } finally {
      vi.useRealTimers();
    }
  });

  it.each([
    ["image/png", { "content-type": "image/png" }],
    ["text/plain", { "content-type": "text/plain" }],
    ["no content type", {}],
  ])("files come back as raw bytes whatever the content type says: %s", async (_name, headers) => {
    const body = new Uint8Array([0x25, 0x50, 0xff, 0x00]);
    reply = () => new Response(body, { status: 200, headers });
    expect(await blankPage("P1")).toEqual(body);
    expect(await uploadedCopy("S1", "masked_copy")).toEqual(body);
    expect(sent[1]!.url).toBe("https://svc/v1/digital_evaluation/scanned_answer_sheet/detail/S1/masked_copy/");
  });

  it("duplicates: the values as one JSON text in the address", async () => {
    reply = () => json(200, { data: { rows: [] } });
    await duplicatesQuery("F1", { roll: "12 4", qp: "101" }).queryFn();
    const url = new URL(sent[0]!.url);
    expect(url.searchParams.get("parsed_fields")).toBe('{"roll":"12 4","qp":"101"}');
    expect([url.searchParams.get("default"), url.searchParams.get("page"), url.searchParams.get("limit")]).toEqual(["true", "1", "20"]);
    expect(JSON.parse(sent[0]!.init.body as string)).toEqual({ filters: { id: "", combinator: "and", rules: [] }, sorts: [], fields: [] });
  });

  it("recognises the sheet queries for a refresh after a change", () => {
    expect(isSheetQuery(uploadedCountQuery("F1").queryKey)).toBe(true);
    expect(isSheetQuery(callKey({ method: "GET", path: "/v1/core/auth/" }))).toBe(false);
  });
});
