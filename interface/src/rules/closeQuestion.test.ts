import { describe, expect, it } from "vitest";
import { closeQuestion } from "./closeQuestion";

describe("closeQuestion", () => {
  it("asks nothing when no work is in flight", () => {
    expect(closeQuestion({ scanning: false, readingFile: null, unsent: 0 })).toBeNull();
  });

  it.each([
    [{ scanning: true, readingFile: null, unsent: 0 }, "Stop scanning and quit?", "Keep scanning", ["Scanning stops"], ["was being read", "upload queue"]],
    [{ scanning: true, readingFile: "roll-17.pdf", unsent: 1 }, "Stop scanning and quit?", "Keep scanning", ["roll-17.pdf was being read", "1 copy not yet uploaded stays", "is uploaded"], []],
    // A paused run still finishing the copy it was reading.
    [{ scanning: false, readingFile: "roll-18.pdf", unsent: 0 }, "Stop scanning and quit?", "Keep scanning", ["roll-18.pdf was being read"], ["upload queue"]],
    [{ scanning: false, readingFile: null, unsent: 3 }, "Stop uploading and quit?", "Keep uploading", ["3 copies not yet uploaded stay", "are uploaded"], ["Scanning stops"]],
  ])("says what happens to the work in flight: %o", (work, title, stay, said, unsaid) => {
    const q = closeQuestion(work)!;
    expect([q.title, q.quit, q.stay]).toEqual([title, "Quit", stay]);
    for (const text of said) expect(q.message).toContain(text);
    for (const text of unsaid) expect(q.message).not.toContain(text);
    expect(q.message).toMatch(/Nothing scanned is lost\.$/);
  });
});
