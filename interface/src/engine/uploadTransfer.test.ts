import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { makeTransfer, type ProgressLike, type PutRequest } from "./uploadTransfer";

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
const transfer = makeTransfer(() => (xhr = new FakeRequest()));

beforeEach(() => vi.useFakeTimers());
afterEach(() => vi.useRealTimers());

function start(url = "https://storage.test/u1?sig=x") {
  const percents: number[] = [];
  const outcome = transfer(url, new Uint8Array([1, 2, 3]), 'scan "1".pdf', (p) => percents.push(p)).then(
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
