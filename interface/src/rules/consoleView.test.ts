import { describe, expect, it } from "vitest";
import { STREAK_STOP_TEXT } from "./consoleState";
import { ageCaption, banners, feedSource, pagerText, railChips, readiness, startBlocker, type BannerInput } from "./consoleView";
import type { CopyStatus } from "./scanCopy";
import { copy, TEMPLATE } from "./testing/copies";

const of = (...statuses: CopyStatus[]) => statuses.map((status, i) => copy({ status, itemName: `s${i}` }));

describe("start blockers", () => {
  it.each([
    [{ hasExamSession: false, foldersConfigured: false, hasPin: false }, "Select an exam session first"],
    [{ hasExamSession: true, foldersConfigured: false, hasPin: false }, "Set your scan folders first"],
    [{ hasExamSession: true, foldersConfigured: true, hasPin: false }, "Set your unlock PIN first"],
    [{ hasExamSession: true, foldersConfigured: true, hasPin: true }, null],
  ])("%j -> %s", (s, tip) => expect(startBlocker(s)).toBe(tip));
});

describe("banners", () => {
  const base: BannerInput = { pauseReason: null, error: null, streakStop: false, attention: null, online: true, copies: [], folderEmpty: false, unopened: null, strays: null, template: TEMPLATE };
  const titles = (input: Partial<BannerInput>) => banners({ ...base, ...input }).map((b) => [b.title, "text" in b ? b.text : undefined]);
  const review = copy({ status: "review", duplicateCount: 1, fileName: "scan_7.pdf" });

  it("error, review pause, offline and folder empty, in this order", () => {
    expect(titles({ pauseReason: "error", error: STREAK_STOP_TEXT, streakStop: true, attention: review, online: false, copies: of("held", "held", "failed", "queued"), folderEmpty: true })).toEqual([
      [STREAK_STOP_TEXT, undefined],
      ["Scanning paused — scan_7.pdf needs your review", "Same IDs as a copy already uploaded. Fix it now, or keep scanning and review it later from Issues."],
      ["Can't reach Brevana — uploads are on hold", "Keep scanning. 3 sheets are saved on this computer and will upload on their own when the connection is back."],
    ]);
  });

  it.each([
    [
      { pauseReason: "error" as const, error: "failed to read input folder: Permission denied" },
      ["Scanning stopped — the watch folder could not be read", "failed to read input folder: Permission denied. Check that the folder still exists and this computer can open it, then press Resume scanning."],
    ],
    [
      { pauseReason: "error" as const, error: "Could not file a.pdf: failed to create destination folder: Read-only file system" },
      ["Scanning stopped", "Could not file a.pdf: failed to create destination folder: Read-only file system. Put this right, then press Resume scanning."],
    ],
    [
      { pauseReason: "error" as const, error: "Could not file a.pdf: failed to create destination folder: File name too long" },
      ["Scanning stopped", "Could not file a.pdf: failed to create destination folder: File name too long. Put this right, then press Resume scanning."],
    ],
    [{ online: false, copies: of("failed") }, ["Can't reach Brevana — uploads are on hold", "Keep scanning. 1 sheet is saved on this computer and will upload on their own when the connection is back."]],
    [{ folderEmpty: true }, ["Folder is empty — all PDFs processed.", "Still watching for more."]],
    [{ notice: "a.pdf was not filed again" }, ["a.pdf was not filed again", "Nothing was moved or uploaded for it; scanning goes on."]],
  ])("%#", (input, expected) => expect(titles(input)).toEqual([expected]));

  it("puts unopened records before the folder, and files that will not be read in place of an empty folder", () => {
    const unopened = { title: "1 copy can't be shown — its record can't be read", text: "t" };
    const strays = { title: "All PDFs processed — 1 file in the folder will not be read", text: "s" };
    expect(titles({ folderEmpty: true, unopened, strays })).toEqual([
      [unopened.title, "t"],
      [strays.title, "s"],
    ]);
    expect(titles({ attention: review, strays }).map(([t]) => t)).toEqual(["Scanning paused — scan_7.pdf needs your review"]);
  });

  it("leaves out a review pause whose copy was sorted out", () => {
    expect(titles({ attention: { ...review, status: "queued" }, folderEmpty: true })).toEqual([["Folder is empty — all PDFs processed.", "Still watching for more."]]);
  });
});

describe("rail chips", () => {
  it.each([
    [of("uploaded"), ["Nothing pending"]],
    [of("review", "failed", "rejected", "uploading", "held", "queued", "uploaded"), ["1 to review", "1 failed", "1 rejected", "1 uploading", "2 queued"]],
  ])("%#", (copies, chips) => expect(railChips(copies)).toEqual(chips));
});

describe("feed source", () => {
  const now = new Date(2026, 2, 2, 12, 0);
  const today = copy({ itemName: "today", status: "uploaded", scannedAt: new Date(2026, 2, 2, 8, 0).toISOString() });
  const yesterday = copy({ itemName: "yesterday", status: "review", scannedAt: new Date(2026, 2, 1, 23, 0).toISOString() });
  it.each([
    [{ kind: "uncategorized" } as const, false, ["yesterday"], "Needs review, failed or waiting to upload · newest first"],
    [{ kind: "computer" } as const, true, ["today"], "This session · newest first · updates live"],
    [{ kind: "computer" } as const, false, ["today"], "Today's copies on this computer"],
  ])("%j session %s", (selection, hasSession, stems, caption) => {
    const f = feedSource(selection, [today, yesterday], [today], hasSession, now);
    expect([f.copies.map((c) => c.itemName), f.caption]).toEqual([stems, caption]);
  });

  it.each([
    [0, 51, "1–50 of 51"],
    [1, 51, "51–51 of 51"],
  ])("pager %i of %i", (page, total, text) => expect(pagerText(page, total)).toBe(text));
});

describe("detail caption", () => {
  const now = Date.parse("2026-03-02T10:00:00.000Z");
  const before = (s: number) => new Date(now - s * 1000).toISOString();
  it.each([
    [4, "just now"],
    [59, "59s ago"],
    [89, "1 min ago"],
    [90, "2 min ago"],
    [61 * 60, "clock"],
  ])("%is -> %s", (s, text) => expect(ageCaption(before(s), now, () => "clock")).toBe(text));
});

describe("readiness", () => {
  const session = { uuid: "f", format_policy: { name: "Maths", template: TEMPLATE }, scanning_window: { short_name: "W1" } };
  it("all four checks out", () => {
    const r = readiness({ examSession: session, template: TEMPLATE, inputFolder: "~/in", outputFolder: "~/out", folderReachable: true, inFolder: 1, online: true });
    expect(r.heading).toBe("Ready to scan");
    expect(r.items.map((i) => `${i.title}: ${i.detail}`)).toEqual([
      "Exam session selected: Maths — W1",
      "Template loaded: 3 fields, 9 bubble columns",
      "Watch folder reachable: ~/in · 1 PDF waiting",
      "Connected: Uploads go straight to evaluation",
    ]);
  });
  it("names what is missing", () => {
    const r = readiness({ examSession: null, template: null, inputFolder: "~/in", outputFolder: null, folderReachable: false, inFolder: 2, online: false });
    expect(r.heading).toBe("Almost ready");
    expect(r.items.map((i) => [i.ok, i.title, i.detail])).toEqual([
      [false, "No exam session selected", "Pick the question paper you are scanning"],
      [false, "Template not loaded", "Loads with the exam session"],
      [false, "Watch folder can't be opened", "~/in · 2 PDFs waiting"],
      [false, "No connection", "You can still scan; uploads wait for the connection"],
    ]);
    const broken = { ...session, template_problem: "page_width: expected number" };
    expect(readiness({ examSession: broken, template: null, inputFolder: null, outputFolder: null, folderReachable: null, inFolder: 0, online: true }).items[1]).toEqual({
      ok: false,
      title: "Template can't be used",
      detail: "Fix it in the format policy (page_width: expected number)",
    });
    expect(readiness({ examSession: null, template: null, inputFolder: null, outputFolder: null, folderReachable: null, inFolder: 0, online: true }).items[2]).toEqual({ ok: false, title: "Scan folders not set", detail: 'Set them from "Scan folders"' });
  });
  it.each([
    ["idle", true, "Ready to scan", /Press Start scanning/],
    ["running", true, "Scanning", /Watching the folder/],
    ["paused", true, "Paused", /Press Resume scanning/],
    ["paused", false, "Paused", /then press Resume scanning/],
  ] as const)("speaks of the run as the button does: %s, ready %s", (run, ok, heading, text) => {
    const r = readiness({ examSession: ok ? session : null, template: TEMPLATE, inputFolder: "~/in", outputFolder: "~/out", folderReachable: true, inFolder: 0, online: true, run });
    expect(r.heading).toBe(heading);
    expect(r.text).toMatch(text);
    expect(r.text).not.toMatch(run === "idle" ? /Resume/ : /Start/);
  });
});
