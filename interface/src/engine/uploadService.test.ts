import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("sonner", () => ({ toast: { success: vi.fn(), error: vi.fn(), dismiss: vi.fn() } }));

import { configureClient, type Transport } from "@/service";
import { NO_SHEET_DATA, NO_UPLOAD_DATA } from "../rules/upload";
import { serviceUploads } from "./uploadService";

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
  configureClient({ baseUrl: "https://svc.test", transport });
  vi.spyOn(console, "error").mockImplementation(() => {});
});

const body = { full_copy: "f", masked_copy: "m", parsed_data: { fields: [] }, scanning_window_format: "F", scanned_at: "t" };

describe("upload service calls", () => {
  it("asks for an upload address and rejects a reply without one", async () => {
    reply = () => json(200, { data: { uuid: "u1", presigned_url: "https://s/u1" } });
    expect(await serviceUploads.requestUpload("a.pdf", 12)).toEqual({ uuid: "u1", presigned_url: "https://s/u1" });
    expect(JSON.parse(sent[0]!.init.body as string)).toEqual({ purpose: "scanned_answer_sheet", content_length: 12, content_type: "application/pdf", file_name: "a.pdf" });
    expect(sent[0]!.init.signal).toBeInstanceOf(AbortSignal);
    reply = () => json(200, { data: null });
    await expect(serviceUploads.requestUpload("a.pdf", 12)).rejects.toBe(NO_UPLOAD_DATA);
  });

  it.each([
    [400, { error: { roll_number: ["Bad."] } }, { refused: "roll_number: Bad." }],
    [409, undefined, { refused: "The server refused it (status 409)." }],
    [418, { error: "No." }, { refused: "No." }],
    [422, { error: { non_field_errors: ["Closed."] } }, { refused: "Closed." }],
    [200, { data: { uuid: "s1" } }, { uuid: "s1" }],
  ])("sheet creation answered %i", async (status, reply_, outcome) => {
    reply = () => json(status, reply_);
    expect(await serviceUploads.createSheet(body, "sheet-f-1")).toEqual(outcome);
    expect(new Headers(sent[0]!.init.headers as [string, string][]).get("idempotency-key")).toBe("sheet-f-1");
  });

  it.each([
    ["500", () => json(500, { error: "boom" })],
    ["401", () => json(401, { error: "Signed out." })],
    ["no uuid", () => json(200, { data: {} })],
    ["no reply", () => Promise.reject("connection refused")],
  ])("sheet creation without data (%s) fails", async (_name, r) => {
    reply = r;
    await expect(serviceUploads.createSheet(body, "k")).rejects.toBe(NO_SHEET_DATA);
  });
});
