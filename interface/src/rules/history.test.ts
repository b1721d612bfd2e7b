import { describe, expect, it } from "vitest";
import { filterCount, groupByMinute, historyRows, minuteHeader, sessionStats, showThumbnails, summaryRows } from "./history";
import { copy, TEMPLATE } from "./testing/copies";
import { policyTemplate } from "./testing/templates";

const at = (h: number, m: number, s = 0, day = 2) => new Date(2026, 2, day, h, m, s).toISOString();

describe("history list", () => {
  const copies = [
    copy({ fileName: "Scan_0042.pdf", status: "uploaded", values: { roll: "9042", qp: "101" } }),
    copy({ fileName: "other.pdf", status: "review", values: { roll: "1111", qp: "AB42" } }),
    copy({ fileName: "third.pdf", status: "rejected", result: null }),
  ];

  it.each([
    ["all", "", ["Scan_0042.pdf", "other.pdf", "third.pdf"]],
    ["all", " 42 ", ["Scan_0042.pdf", "other.pdf"]],
    ["all", "ab4", ["other.pdf"]],
    ["all", "SCAN", ["Scan_0042.pdf"]],
    ["review", "", ["other.pdf"]],
    ["failed", "", []],
  ] as const)("filter %s search %j", (filter, search, names) => {
    expect(historyRows(copies, filter, search, false).map((c) => c.fileName)).toEqual(names);
  });

  it("reverses for oldest first and counts per filter", () => {
    expect(historyRows(copies, "all", "", true).map((c) => c.fileName)).toEqual(["third.pdf", "other.pdf", "Scan_0042.pdf"]);
    expect([filterCount(copies, "all"), filterCount(copies, "uploaded"), filterCount(copies, "failed")]).toEqual([3, 1, 0]);
  });

  it("groups consecutive copies by minute with today's and other days' headers", () => {
    const now = new Date(2026, 2, 2, 12, 0);
    const rows = [copy({ scannedAt: at(9, 5, 59) }), copy({ scannedAt: at(9, 5, 1) }), copy({ scannedAt: at(9, 4, 59) }), copy({ scannedAt: at(8, 0, 0, 1) }), copy({ scannedAt: "x" })];
    const groups = groupByMinute(rows);
    expect(groups.map((g) => minuteHeader(g, now))).toEqual(["09:05 · 2 copies", "09:04 · 1 copy", "1 Mar · 08:00 · 1 copy", "— · 1 copy"]);
  });

  it.each([
    [null, 3, true],
    [1090, 3, true],
    [1089, 3, false],
    [1200, 8, true],
    [1199, 8, false],
  ])("thumbnails at width %s with %i fields: %s", (w, n, shown) => expect(showThumbnails(w, n)).toBe(shown));
});

describe("summary", () => {
  it("counts by the question paper field, highest first, ties by value, Not read last", () => {
    const copies = [
      copy({ values: { qp: "202" } }),
      copy({ values: { qp: "101" }, status: "review" }),
      copy({ values: { qp: "202" } }),
      copy({ values: { qp: "101" } }),
      copy({ values: { qp: "303" } }),
      copy({ result: null }),
      copy({ values: { qp: "" }, status: "review" }),
      copy({ values: { qp: "" } }),
      copy({ values: { qp: "" } }),
    ];
    expect(summaryRows(TEMPLATE, copies)).toEqual([
      { value: "101", notRead: false, count: 2, review: 1, share: 0.5 },
      { value: "202", notRead: false, count: 2, review: 0, share: 0.5 },
      { value: "303", notRead: false, count: 1, review: 0, share: 0.25 },
      { value: "Not read", notRead: true, count: 4, review: 1, share: 1 },
    ]);
    expect(summaryRows(policyTemplate({ fiducials: [] }), copies)).toEqual([]);
  });
});

describe("session figures", () => {
  const start = new Date(2026, 2, 2, 9, 0, 0).getTime();
  it.each([
    [null, 0, { started: "—", elapsed: "—", averageRead: "—", rate: "—" }],
    [{ startedAt: start, reads: [] }, start + 5000, { started: "09:00:00", elapsed: "00:00:05", averageRead: "—", rate: "—" }],
    [{ startedAt: start, reads: [{ itemName: "a", at: 0, durationMs: 1200 }, { itemName: "b", at: 0, durationMs: 2350 }] }, start, { started: "09:00:00", elapsed: "00:00:00", averageRead: "1.8 s / copy", rate: "—" }],
    [{ startedAt: start, reads: [{ itemName: "a", at: 0, durationMs: 1000 }, { itemName: "b", at: 0, durationMs: 1000 }, { itemName: "c", at: 0, durationMs: 1000 }] }, start + 90_000 + 100 * 3600_000, { started: "09:00:00", elapsed: "100:01:30", averageRead: "1.0 s / copy", rate: "0.0 / min" }],
    [{ startedAt: start, reads: [{ itemName: "a", at: 0, durationMs: 1000 }, { itemName: "b", at: 0, durationMs: 1000 }, { itemName: "c", at: 0, durationMs: 1000 }] }, start + 120_000, { started: "09:00:00", elapsed: "00:02:00", averageRead: "1.0 s / copy", rate: "1.5 / min" }],
  ])("%#", (session, now, stats) => expect(sessionStats(session, now)).toEqual(stats));
});
