import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

const toasts = vi.hoisted(() => [] as string[]);
vi.mock("sonner", () => ({ toast: { success: (t: string) => toasts.push(t), error: (t: string) => toasts.push(t), dismiss() {} } }));

import { setBridge } from "@/native";
import { configureClient } from "./client";
import { resetSessionForTests } from "./session";
import { contentDisposition, putToStorage, uploadAddressAllowed, uploadFile, type ProgressLike, type PutRequest } from "./storage";

class FakeRequest implements PutRequest {
  status = 0;
  withCredentials = true;
  upload: PutRequest["upload"] = { onprogress: null, onload: null };
  onload: (() => void) | null = null;
  onerror: (() => void) | null = null;
  onabort: (() => void) | null = null;
  opened: string[] = [];
  headers: [string, string][] = [];
  sent: Uint8Array | null = null;
  aborted = false;
  open(method: string, url: string) {
    this.opened = [method, url];
  }
  setRequestHeader(name: string, value: string) {
    this.headers.push([name, value]);
  }
  send(body: Uint8Array) {
    this.sent = body;
  }
  abort() {
    this.aborted = true;
    this.onabort?.();
  }
  progress(loaded: number, total: number, lengthComputable = true) {
    this.upload.onprogress?.({ loaded, total, lengthComputable } as ProgressLike);
  }
  answer(status: number) {
    this.status = status;
    this.onload?.();
  }
}

let xhr: FakeRequest;

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function start(url = "https://storage.test/u1?sig=x") {
  const percents: number[] = [];
  const outcome = putToStorage(url, new Uint8Array([1, 2, 3]), {
    contentType: "application/pdf",
    fileName: 'scan "1".pdf',
    onProgress: (p) => percents.push(p),
    createRequest: () => (xhr = new FakeRequest()),
  }).then(
    () => "ok",
    (e) => e,
  );
  return { percents, outcome };
}

describe("storage transfer", () => {
  it("puts the bytes without credentials, with the type and disposition, and reports rounded percents", async () => {
    const { percents, outcome } = start();
    expect(xhr.opened).toEqual(["PUT", "https://storage.test/u1?sig=x"]);
    expect(xhr.withCredentials).toBe(false);
    expect(xhr.headers).toEqual([
      ["Content-Type", "application/pdf"],
      ["Content-Disposition", `inline; filename="scan _1_.pdf"; filename*=UTF-8''scan%20%221%22.pdf`],
    ]);
    expect(xhr.sent).toEqual(new Uint8Array([1, 2, 3]));
    xhr.progress(1, 3);
    xhr.progress(5, 0);
    xhr.progress(2, 3, false);
    xhr.progress(3, 3);
    xhr.answer(204);
    expect(await outcome).toBe("ok");
    expect(percents).toEqual([33, 100]);
  });

  it("fails as stalled after 120 s without progress; every progress event and the body's end restart the wait", async () => {
    const { outcome } = start();
    vi.advanceTimersByTime(119000);
    xhr.progress(1, 3);
    vi.advanceTimersByTime(119000);
    xhr.upload.onload?.();
    vi.advanceTimersByTime(119999);
    expect(xhr.aborted).toBe(false);
    vi.advanceTimersByTime(1);
    expect(xhr.aborted).toBe(true);
    expect(await outcome).toBe("presigned PUT stalled");
  });

  it.each([
    ["a refusing status", (r: FakeRequest) => r.answer(403), "presigned PUT failed with status 403"],
    ["a network error", (r: FakeRequest) => r.onerror?.(), "presigned PUT failed"],
    ["an abort from elsewhere", (r: FakeRequest) => r.abort(), "presigned PUT aborted"],
  ])("%s fails with its text and stops the stall timer", async (_name, act, text) => {
    const { outcome } = start();
    act(xhr);
    expect(await outcome).toBe(text);
    expect(vi.getTimerCount()).toBe(0);
  });

  it("sends nothing to an address that is not https (plain http only on this machine)", async () => {
    expect(await start("http://storage.example/u1").outcome).toBe("presigned PUT failed");
    const local = start("http://127.0.0.1:9/u1");
    local.percents.length = 0;
    xhr.answer(200);
    expect(await local.outcome).toBe("ok");
  });
});

describe("content disposition", () => {
  it.each([
    ["scan_1.pdf", `inline; filename="scan_1.pdf"; filename*=UTF-8''scan_1.pdf`],
    ['a"b\\c.pdf', `inline; filename="a_b_c.pdf"; filename*=UTF-8''a%22b%5Cc.pdf`],
    ["é.pdf", `inline; filename="_.pdf"; filename*=UTF-8''%C3%A9.pdf`],
    ["e\u0301.pdf", `inline; filename="_.pdf"; filename*=UTF-8''e%CC%81.pdf`],
    ["\ufb01le.pdf", `inline; filename="file.pdf"; filename*=UTF-8''%EF%AC%81le.pdf`],
    ["答案.pdf", `inline; filename="__.pdf"; filename*=UTF-8''%E7%AD%94%E6%A1%88.pdf`],
    ["😀.pdf", `inline; filename="_.pdf"; filename*=UTF-8''%F0%9F%98%80.pdf`],
    ["x'()*!~.pdf", `inline; filename="x'()*!~.pdf"; filename*=UTF-8''x%27%28%29%2A%21~.pdf`],
    ["MID-A1-blank.png", `inline; filename="MID-A1-blank.png"; filename*=UTF-8''MID-A1-blank.png`],
    ["MID-Ä1-blank.png", `inline; filename="MID-_1-blank.png"; filename*=UTF-8''MID-%C3%841-blank.png`],
    ['a"b\\c (1)*.png', `inline; filename="a_b_c (1)*.png"; filename*=UTF-8''a%22b%5Cc%20%281%29%2A.png`],
  ])("%s", (name, header) => expect(contentDisposition(name)).toBe(header));
});

describe("upload addresses", () => {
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
