import { describe, expect, it } from "vitest";
import { feedCounts, feedSource } from "./consoleView";
import { stageClick, stageCounts, stageTokens, tokenLabel } from "./pipeline";
import type { CopyStatus } from "./scanCopy";
import { copy } from "./testing/copies";

const of = (...statuses: CopyStatus[]) => statuses.map((status, i) => copy({ status, itemName: `s${i}`, fileName: `scan_${i}.pdf` }));

describe("stage counts", () => {
  const copies = of("queued", "held", "uploading", "uploaded", "review", "review", "rejected", "failed");
  it.each([
    [{ inFolder: 3, reading: true, uploadedCount: 40 }, { inbox: 2, reading: 1, done: 40 }],
    [{ inFolder: 0, reading: true, uploadedCount: undefined }, { inbox: 0, reading: 1, done: 1 }],
    [{ inFolder: 3, reading: false, uploadedCount: 0 }, { inbox: 3, reading: 0, done: 0 }],
  ])("%j", (input, expected) => {
    const counts = stageCounts({ ...input, copies, feed: feedCounts(copies.slice(0, 6)) });
    expect(counts).toEqual({ ...expected, queue: 2, uploading: 1, review: 2, rejected: 0, failed: 1 });
  });

  // A review copy left from an earlier session, and rejections of today without a session: the
  // strip once said "Needs review 3" beside the feed's "Review 2", and "Rejected 0" beside "Rejected 3".
  it.each([
    { session: true, review: 2, rejected: 0 },
    { session: false, review: 0, rejected: 3 },
  ])("'Needs review' and 'Rejected' are the feed's own counts (session $session)", ({ session, review, rejected }) => {
    const now = new Date(2026, 2, 2, 12, 0);
    const at = (h: number, day = 2) => new Date(2026, 2, day, h).toISOString();
    const earlier = copy({ itemName: "old", status: "review", scannedAt: at(9, 1) });
    const ofSession = [copy({ itemName: "r1", status: "review", scannedAt: at(11) }), copy({ itemName: "r2", status: "review", scannedAt: at(11) })];
    const today = of("rejected", "rejected", "rejected").map((c) => ({ ...c, scannedAt: at(8) }));
    const copies = session ? [...ofSession, earlier] : [...today, earlier];
    const feed = feedSource({ kind: "computer" }, copies, session ? ofSession : [], session, now);
    const chips = feedCounts(feed.copies);
    const strip = stageCounts({ inFolder: 0, reading: false, copies, feed: chips, uploadedCount: 0 });
    expect([strip.review, strip.rejected, chips.review, chips.rejected]).toEqual([review, rejected, review, rejected]);
  });
});

describe("tokens", () => {
  it.each([
    ["scan_0012.pdf", "#0012"],
    ["abcdefg.pdf", "abcde"],
    ["abc.pdf", "abc"],
    ["roll123_page4567890.pdf", "#7890"],
    ["A7_x.PDF", "#7"],
  ])("%s -> %s", (name, label) => expect(tokenLabel(name)).toBe(label));

  it("leaves out old uploads and earlier rejections, keeps the newest six, marks the newly read", () => {
    const now = Date.parse("2026-03-02T09:10:00.000Z");
    const ago = (ms: number) => new Date(now - ms).toISOString();
    const session = { startedAt: now - 60_000, reads: [] };
    const copies = [
      copy({ itemName: "up-new", status: "uploaded", scannedAt: ago(3000) }),
      copy({ itemName: "up-old", status: "uploaded", scannedAt: ago(3000) }),
      copy({ itemName: "rej-in", status: "rejected", scannedAt: ago(61_000) }),
      copy({ itemName: "rej-out", status: "rejected", scannedAt: ago(61_001) }),
      ...Array.from({ length: 8 }, (_, i) => copy({ itemName: `q${i}`, fileName: `q_${i}.pdf`, scannedAt: ago(10_000 - i) })),
      copy({ itemName: "fresh", status: "review", scannedAt: ago(3999) }),
    ];
    const seen: Record<string, number> = { "up-new": now - 5000, "up-old": now - 5001 };
    const t = stageTokens({ now, inbox: 5, readingFile: "/in/scan_0099.pdf", copies, session, uploadedAt: (s) => seen[s] });
    expect(t.inbox?.map((x) => x.label)).toEqual(["PDF", "PDF", "PDF"]);
    expect(t.reading?.map((x) => x.label)).toEqual(["#0099"]);
    expect(t.done?.map((x) => x.key)).toEqual(["up-new"]);
    expect(t.rejected?.map((x) => x.key)).toEqual(["rej-in"]);
    // Newest last; the list is newest first, so q7 (oldest) .. q0: the six newest are q5 .. q0.
    expect(t.queue?.map((x) => x.key)).toEqual(["q5", "q4", "q3", "q2", "q1", "q0"]);
    expect(t.review).toEqual([{ key: "fresh", label: "#0001", entering: true }]);
  });
});

describe("stage clicks", () => {
  const counts = { inbox: 1, reading: 0, queue: 0, uploading: 0, done: 4, review: 2, rejected: 0, failed: 2 };
  const copies = [copy({ itemName: "new", status: "failed", scannedAt: "2026-03-02T09:05:00Z" }), copy({ itemName: "old", status: "failed", scannedAt: "2026-03-02T09:01:00Z" })];
  it.each([
    ["done", true, true, { kind: "uploads" }],
    ["done", false, true, { kind: "drawer" }],
    ["review", true, true, { kind: "uncategorized", filter: "review" }],
    ["review", true, false, { kind: "drawer" }],
    ["rejected", true, true, { kind: "uncategorized", filter: "rejected" }],
    ["rejected", true, false, { kind: "none" }],
    ["failed", true, true, { kind: "drawer", itemName: "old" }],
    ["inbox", true, true, { kind: "none" }],
  ] as const)("%s online %s session %s", (id, online, hasExamSession, action) => {
    expect(stageClick(id, counts, { online, hasExamSession, copies })).toEqual(action);
  });
});
