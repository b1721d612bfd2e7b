import { describe, expect, it } from "vitest";
import { copyFileName, sessionCopies, toScanCopy, uploadAttempts, type ScanCopy } from "./scanCopy";

describe("copy display name", () => {
  it.each([
    ["scan_2026-12-14T03_00_00_000Z", "scan.pdf"],
    ["a_2026-01-01T1Z_2026-12-14T03_00_00_000Z", "a_2026-01-01T1Z.pdf"],
    ["scan_2026-12-14T03_00_00_000Z_copy", "scan_2026-12-14T03_00_00_000Z_copy.pdf"],
    ["scan_window", "scan_window.pdf"],
  ])("%s -> %s", (stem, name) => expect(copyFileName(stem)).toBe(name));
});

describe("upload attempts", () => {
  it.each([
    [{}, 0],
    [{ error: "x" }, 1],
    [{ error: "x", upload_attempts: "2" }, 2],
    [{ error: "x", upload_attempts: "x" }, 1],
    [{ upload_attempts: "" }, 0],
  ])("%j -> %d", (record, n) => expect(uploadAttempts(record)).toBe(n));
});

describe("copies from records", () => {
  it("reads defaults for missing keys and leaves out what is not a record", () => {
    const copy = toScanCopy({ stem: "s", dir: "/d", json: '{"scanning_window_format":"f","scanned_at":"t","server_rejection":""}' }, "rejected");
    expect(copy).toMatchObject({ scannedBy: null, result: null, pageCountMismatch: false, duplicateCount: 0, rejectReason: "rejected_by_reviewer", serverRejection: undefined, status: "rejected" });
    expect(toScanCopy({ stem: "s", dir: "/d", json: "[1]" }, "queue")).toBeNull();
    expect(toScanCopy({ stem: "s", dir: "/d", json: "null" }, "queue")).toBeNull();
  });

  it("counts copies scanned from one second before the session began", () => {
    const at = (iso: string) => ({ scannedAt: iso }) as ScanCopy;
    const start = Date.parse("2026-12-14T03:00:00.000Z");
    const copies = [at("2026-12-14T02:59:59.000Z"), at("2026-12-14T02:59:58.999Z"), at("2026-12-14T03:00:05.000Z"), at("")];
    expect(sessionCopies(copies, { startedAt: start, reads: [] })).toEqual([copies[0], copies[2]]);
    expect(sessionCopies(copies, null)).toEqual([]);
  });
});
