import { describe, expect, it } from "vitest";
import type { BubbleResult, FieldResult } from "../native/scanning";
import {
  columnProblems,
  copyChecks,
  duplicateCheck,
  localDuplicateNotice,
  copyStatusText,
  digitRuns,
  rejectedNotice,
  reviewedNotice,
  fieldDisplayName,
  fieldProblems,
  reviewReason,
} from "./review";
import { isDuplicateOnly, pickTarget } from "./reviewTarget";
import { stepZoom } from "./pageZoom";
import { acceptBlocker, setDigit } from "./acceptRule";
import { bubbleRadius, bubbleSpacing, markPlan, OTHER_STROKE, PROBLEM_STROKE, SELECTED_STROKE, tagLines } from "./reviewMarks";
import type { ScanCopy } from "./scanCopy";
import { reviewCopy } from "./testing/copies";
import { corners, grid, policyTemplate } from "./testing/templates";

const template = policyTemplate({
  fiducials: corners(3),
  fields: [
    grid({ id: "roll", columns: 4, system_label: "roll_number", labels: ["0", "1", "2", "3"] }),
    grid({ id: "q", columns: 2 }),
  ],
});

// A column whose bubbles have these fills, rows from 0, placed 30 px apart down x = 100 + 40 * column.
function column(column: number, fills: (number | null)[], selected: number | null = null) {
  const bubbles: BubbleResult[] = fills.map((f, row) => ({ row, fill_ratio: f, x_px: 100 + 40 * column, y_px: 200 + 30 * row }));
  return { column, selected_row: selected, selected_label: selected === null ? null : String(selected), bubbles };
}

function field(id: string, value: string, flagged: boolean, columns = [column(0, [0.9, 0.1], 0)]): FieldResult {
  return { field_id: id, value, computed_value: value, confidence: 0.9, flagged, columns, reader: "blankdiff" };
}

const copy = (over: Partial<ScanCopy> = {}) =>
  reviewCopy("s", { alignment_confidence: 0.8, fiducials: [], fields: [field("roll", "1234", false), field("q", "12", false)], blank_status: "used" }, over);

describe("column problems", () => {
  it.each([
    [[0.34, 0.1], [{ kind: "blank", column: 0 }]],
    [[0.35, 0.1], []],
    [[0.8, 0.66], [{ kind: "double", column: 0, candidates: [{ row: 0, label: "0" }, { row: 1, label: "1" }] }]],
    [[0.8, 0.65], []],
    // exactly 0.15 apart in binary
    [[0.37, 0.22], []],
    [[0.37, 0.23], [{ kind: "double", column: 0, candidates: [{ row: 0, label: "0" }, { row: 1, label: "1" }] }]],
    [[], [{ kind: "blank", column: 0 }]],
    [[null, 0.5], []],
    [[0.1, 0.7, 0.75], [{ kind: "double", column: 0, candidates: [{ row: 1, label: "1" }, { row: 2, label: "2" }] }]],
  ])("fills %j -> %j", (fills, problems) => {
    expect(columnProblems(template, field("roll", "", true, [column(0, fills)]))).toEqual(problems);
  });

  it("shows problems for flagged fields only", () => {
    const doubled = [column(0, [0.9, 0.9])];
    expect(fieldProblems(template, field("roll", "1", false, doubled))).toEqual([]);
    expect(fieldProblems(template, field("roll", "1", true, doubled))).toHaveLength(1);
  });

  it("labels rows by number when the template gives no labels", () => {
    expect(columnProblems(template, field("q", "", true, [column(1, [0.9, 0.9])]))).toEqual([
      { kind: "double", column: 1, candidates: [{ row: 0, label: "0" }, { row: 1, label: "1" }] },
    ]);
  });
});

describe("texts", () => {
  it.each([
    ["roll", "Roll Number"],
    ["q", "Field 2"],
    ["zz", "zz"],
  ])("display name of %s", (id, name) => expect(fieldDisplayName(template, id)).toBe(name));

  const doubleRoll = field("roll", "1_34", true, [column(1, [0.9, 0.85])]);
  it.each([
    ["masking that cannot be built before everything", copy({ maskProblem: "pages to mask is 1.5, not a whole number of pages", serverRejection: "x" }), "Masking can't be built: pages to mask is 1.5, not a whole number of pages"],
    ["refusal", copy({ serverRejection: "roll: taken", duplicateCount: 2, pageCountMismatch: true }), "Brevana refused it: roll: taken"],
    ["short scan", copy({ pageCountMismatch: true, duplicateCount: 1 }), "Fewer pages than this paper should have"],
    ["double mark", copy({ result: { ...copy().result!, fields: [doubleRoll] } }), "Two bubbles filled in Roll Number, column 2"],
    ["blank column", copy({ result: { ...copy().result!, fields: [field("q", "_", true, [column(0, [0.1, 0.2])])] } }), "Nothing marked in Field 2, column 1"],
    ["flagged without a problem", copy({ result: { ...copy().result!, fields: [field("q", "12", true)] } }), "Field 2 was hard to read"],
    ["duplicates", copy({ duplicateCount: 1 }), "Same IDs as a copy already uploaded"],
    ["a copy like it here", copy({ localDuplicates: ["a_2026-12-14T03_00_00_000Z"] }), "Same IDs as another copy scanned here"],
    ["discarded as a copy like one here", copy({ status: "rejected", localDuplicates: ["a"] }), "Discarded as a duplicate of a copy scanned here"],
    ["nothing else", copy(), "Held for a quick check"],
    ["uploaded after a retry", copy({ status: "uploaded", uploadAttempts: 1 }), "Read cleanly · uploaded after a retry"],
    ["uploaded", copy({ status: "uploaded" }), "Read cleanly · uploaded"],
    ["failed once", copy({ status: "failed", uploadAttempts: 1 }), "Upload failed · retry 1 of 3"],
    ["failed three times", copy({ status: "failed", uploadAttempts: 3 }), "Upload keeps failing · retrying every 30 seconds"],
    ["failed twice", copy({ status: "failed", uploadAttempts: 2 }), "Upload failed · retry 2 of 3"],
    ["failed five times", copy({ status: "failed", uploadAttempts: 5 }), "Upload keeps failing · retrying every 30 seconds"],
    ["held", copy({ status: "held" }), "Read cleanly · waiting for connection"],
    ["queued", copy({ status: "queued" }), "Read cleanly · in queue"],
    ["uploading", copy({ status: "uploading" }), "Uploading"],
    ["template not matched", copy({ status: "rejected", rejectReason: "template_not_matched", rejectDetail: "2 of 4" }), "Template not matched: 2 of 4"],
    ["unreadable without detail", copy({ status: "rejected", rejectReason: "unreadable" }), "This PDF could not be read"],
    ["rejected by a person", copy({ status: "rejected", rejectReason: "rejected_by_reviewer" }), "Rejected during review"],
    ["discarded as a duplicate", copy({ status: "rejected", rejectReason: "rejected_by_reviewer", duplicateCount: 1 }), "Discarded as a duplicate of an uploaded copy"],
    ["corrected, uploaded", copy({ status: "uploaded", correctedFields: ["roll"] }), "Corrected in review · uploaded"],
    ["corrected, queued", copy({ status: "queued", correctedFields: ["roll"] }), "Corrected in review · in queue"],
  ])("what happened: %s", (_name, c, text) => expect(copyStatusText(template, c)).toBe(text));

  it("a reason text names the refusal even for a copy that is also a duplicate", () => {
    expect(reviewReason(template, copy({ serverRejection: "x", duplicateCount: 1 }))).toBe("Brevana refused it: x");
  });

  it("marks unread digits as their own runs", () => {
    expect(digitRuns("1__4_")).toEqual([
      { text: "1", unread: false },
      { text: "__", unread: true },
      { text: "4", unread: false },
      { text: "_", unread: true },
    ]);
  });
});

describe("checks", () => {
  it("lists what was found, one line per field in result order", () => {
    const c = copy({
      duplicateCount: 2,
      result: { alignment_confidence: 0.746, fiducials: [{ id: "a", x_px: 1, y_px: 1 }], fields: [field("q", "1_", true, [column(1, [0.2, 0.1])]), field("roll", "1234", false)], blank_status: "used" },
    });
    expect(copyChecks(template, c).map((i) => `${i.label}=${i.value}/${i.state}`)).toEqual([
      "Corner marks=1 of 3 found/warn",
      "Template match=75% aligned/ok",
      "Field 2=Column 2 blank/warn",
      "Roll Number=Read · 4 digits/ok",
      "Duplicate check=Matches 2 uploaded copies/warn",
      "Upload=Held until fixed/warn",
    ]);
  });

  it("a field a person corrected is shown as corrected, not as a reading problem", () => {
    const c = copy({ status: "uploaded", correctedFields: ["q"], result: { ...copy().result!, fields: [field("q", "17", true, [column(1, [0.2, 0.1])])] } });
    expect(copyChecks(template, c).find((i) => i.label === "Field 2")).toEqual({ label: "Field 2", value: "Corrected in review · 2 digits", state: "ok" });
  });

  it("without a result, one failed line per template field", () => {
    const c = copy({ status: "rejected", result: null, rejectDetail: "could not locate fiducial 'a'" });
    expect(copyChecks(template, c).map((i) => `${i.label}=${i.value}/${i.state}`)).toEqual([
      "Corner marks=could not locate fiducial 'a'/fail",
      "Template match=Not read/fail",
      "Roll Number=Not read/fail",
      "Field 2=Not read/fail",
      "Duplicate check=Skipped/wait",
      "Upload=Not sent/fail",
    ]);
  });

  it.each([
    ["uploaded", "Uploaded", "ok"],
    ["failed", "Upload failed", "fail"],
    ["queued", "Queued", "wait"],
  ] as const)("upload line of a %s copy", (status, value, state) => {
    const c = copy({ status, duplicateCount: 1, result: { ...copy().result!, fiducials: [] } });
    const checks = copyChecks(policyTemplate({ fiducials: [] }), c);
    expect(checks.at(-1)).toEqual({ label: "Upload", value, state });
    expect(checks[0]).toEqual({ label: "Corner marks", value: "0 of 0 found", state: "ok" });
    expect(checks.at(-2)?.value).toBe("Matches 1 uploaded copy");
  });

  // A copy filed while the service could not be asked was never checked: no "No match" for it.
  it.each([
    [{ duplicatesUnchecked: true, status: "held" }, "Not run yet · runs before upload", "Not run yet", "wait"],
    [{ duplicatesUnchecked: true, status: "review" }, "Not run yet · runs before upload", "Not run yet", "wait"],
    [{ duplicatesUnchecked: true, status: "uploaded" }, "Not run: Brevana could not be asked", "Not run", "warn"],
    [{ duplicatesUnchecked: true, status: "review", duplicateCount: 2 }, "Matches 2 uploaded copies", "Matches 2", "warn"],
    [{ duplicatesUnchecked: false, status: "queued" }, "No match", "No match", "ok"],
    [{ duplicatesUnchecked: true, status: "review", localDuplicates: ["a_2026-12-14T03_00_00_000Z"] }, "Same IDs as a.pdf, scanned here", "Matches a copy here", "warn"],
    [{ status: "review", localDuplicates: ["a", "b"] }, "Same IDs as 2 copies scanned here", "Matches 2 copies here", "warn"],
  ] as const)("duplicate line of %j", (over, value, short, state) => {
    const c = copy({ ...over, localDuplicates: "localDuplicates" in over ? [...over.localDuplicates] : [] });
    expect(copyChecks(template, c).find((i) => i.label === "Duplicate check")).toEqual({ label: "Duplicate check", value, state });
    expect(duplicateCheck(c).short).toBe(short);
  });
});

describe("copies like it here", () => {
  it.each([
    [[], null],
    [["a_2026-12-14T03_00_00_000Z"], "a.pdf has the same IDs and was scanned on this computer. If they are the same paper, reject this one. If the IDs were read wrong, fix them, then accept."],
    [["a", "b"], "a.pdf, b.pdf have the same IDs and were scanned on this computer. If they are the same paper, reject this one. If the IDs were read wrong, fix them, then accept."],
  ])("%j", (localDuplicates, description) => {
    expect(localDuplicateNotice(copy({ localDuplicates }))?.description ?? null).toBe(description);
  });
});

describe("accept rule", () => {
  it.each([
    [{ roll: "12_4" }, "Roll Number: column 3 still needs a digit."],
    [{ roll: "1?__" }, "Roll Number: 3 columns still need a digit."],
    [{ roll: "12" }, "Roll Number: 2 columns still need a digit."],
    [{ roll: "12 4" }, "Roll Number: column 3 still needs a digit."],
    [{ roll: "1234", q: "1" }, "Field 2: column 2 still needs a digit."],
    [{ roll: "1234" }, null],
  ])("values %j", (values, blocker) => expect(acceptBlocker(template, copy(), values)).toBe(blocker));

  it("refuses a copy without a result or with pages missing", () => {
    expect(acceptBlocker(template, copy({ result: null }), {})).toBe("This copy could not be read.");
    expect(acceptBlocker(template, copy({ pageCountMismatch: true }), {})).toBe("This scan is missing pages. Rescan the copy, then reject this one.");
    expect(acceptBlocker(template, copy({ maskProblem: "x" }), {})).toBe("This paper's masking is set up wrong. Fix it in the format policy, then press Re-read.");
  });

  it("a picked digit pads the value to the field's width", () => {
    expect(setDigit("1", 4, 2, "7")).toBe("1_7_");
    expect(setDigit("1234", 4, 0, "9")).toBe("9234");
  });
});

describe("which copy the review opens", () => {
  const at = (stem: string, status: ScanCopy["status"], scannedAt: string) => copy({ itemName: stem, status, scannedAt });
  it.each([
    [[at("r2", "review", "2"), at("r1", "review", "1"), at("f", "failed", "0")], "r1"],
    [[at("x", "rejected", "0"), at("f2", "failed", "3"), at("f1", "failed", "2")], "f1"],
    [[at("u", "uploaded", "0"), at("x", "rejected", "5")], "x"],
    [[at("u", "uploaded", "0")], null],
  ])("%#", (copies, stem) => expect(pickTarget(copies, undefined)?.itemName ?? null).toBe(stem));

  it("a named copy is found by its item name only", () => {
    expect(pickTarget([at("u", "uploaded", "0")], "u")?.itemName).toBe("u");
    expect(pickTarget([at("u", "uploaded", "0")], "../u")).toBeNull();
  });

  it.each([
    [{ duplicateCount: 1 }, true],
    [{ duplicateCount: 0 }, false],
    [{ duplicateCount: 1, serverRejection: "x" }, false],
    [{ duplicateCount: 1, pageCountMismatch: true }, false],
    [{ duplicateCount: 1, maskProblem: "x" }, false],
    [{ duplicateCount: 1, localDuplicates: ["a"] }, false],
    [{ duplicateCount: 1, status: "failed" as const }, false],
  ])("duplicate only: %j", (over, yes) => expect(isDuplicateOnly(copy(over))).toBe(yes));
});

describe("page marks", () => {
  it("sizes bubbles from the first column with two, and colours them by what was read", () => {
    const result = {
      alignment_confidence: 1,
      fiducials: [{ id: "a", x_px: 10, y_px: 20 }, { id: "b", x_px: null, y_px: null }],
      fields: [field("roll", "_", true, [column(0, [0.9, 0.88, 0.1], 0)]), field("q", "1", false, [column(0, [0.1, 0.9], 1)])],
      blank_status: "used" as const,
    };
    expect(bubbleSpacing(result)).toBe(30);
    const plan = markPlan(template, result);
    expect(plan.squares).toEqual([{ x: 10, y: 20, size: 20 }]);
    expect(plan.circles.map((c) => [c.stroke, c.width, c.r])).toEqual([
      [PROBLEM_STROKE, 3, 11.4],
      [PROBLEM_STROKE, 3, 11.4],
      [OTHER_STROKE, 1, 11.4],
      [OTHER_STROKE, 1, 11.4],
      [SELECTED_STROKE, 3, 11.4],
    ]);
    expect(plan.boxes).toEqual([{ x: 82, y: 182, width: 36, height: 96, tag: "Column 1: 0 and 1" }]);
  });

  it("stacks tags that would run into each other, within a field and across fields side by side", () => {
    const box = (x: number, y: number, tag = "Column 1: nothing marked") => ({ x, y, width: 30, height: 90, tag });
    // Two columns of one field, a field 120 px to the right at the same height, one far below.
    const boxes = [box(100, 300), box(130, 300), box(250, 300), box(100, 600)];
    expect(tagLines(boxes, 16)).toEqual([0, 1, 2, 0]);
    // Far enough apart, every tag sits just above its box.
    expect(tagLines([box(100, 300), box(500, 300)], 16)).toEqual([0, 0]);
  });

  it.each([
    [0, 4],
    [5, 4],
    [30, 11.4],
    [100, 14],
  ])("radius for spacing %d is %d", (spacing, r) => expect(bubbleRadius(spacing)).toBeCloseTo(r));

  it("falls back to a spacing of 20 without two bubbles in a column or with two on one spot", () => {
    const one = { alignment_confidence: 1, fiducials: [], fields: [field("q", "1", false, [column(0, [0.9])])], blank_status: "none" as const };
    expect(bubbleSpacing(one)).toBe(20);
    const same = field("q", "1", false, [{ column: 0, selected_row: 0, selected_label: "0", bubbles: [{ row: 0, fill_ratio: 1, x_px: 5, y_px: 5 }, { row: 1, fill_ratio: 0, x_px: 5, y_px: 5 }] }]);
    expect(bubbleSpacing({ ...one, fields: [same] })).toBe(20);
  });

  it("zooms in quarter steps between 0.25 and 3", () => {
    expect(stepZoom(1, 1)).toBe(1.25);
    expect(stepZoom(0.25, -1)).toBe(0.25);
    expect(stepZoom(3, 1)).toBe(3);
    expect(stepZoom(1.8, -1)).toBe(1.55);
  });
});

describe("notices", () => {
  it.each([
    ["not read", copy({ status: "rejected", rejectReason: "template_not_matched" }), "Rejected — not read", /Rescan the page straight/],
    ["a duplicate discarded", copy({ status: "rejected", rejectReason: "rejected_by_reviewer", duplicateCount: 2 }), "Discarded as a duplicate", /will not be uploaded/],
    ["rejected by a person", copy({ status: "rejected", rejectReason: "rejected_by_reviewer" }), "Rejected during review", /A person rejected/],
  ])("rejected: %s", (_n, c, title, description) => {
    const n = rejectedNotice(c);
    expect(n.title).toBe(title);
    expect(n.description).toMatch(description);
  });

  it.each([
    ["read cleanly", copy({ status: "uploaded" }), null],
    ["corrected", copy({ status: "uploaded", correctedFields: ["roll", "q"] }), "Corrected in review: A person corrected Roll Number, Field 2."],
    ["accepted as read", copy({ status: "queued", result: { ...copy().result!, fields: [field("q", "12", true)] } }), "Accepted in review: A person checked this copy and let it through as read."],
  ])("on its way up: %s", (_n, c, text) => {
    const n = reviewedNotice(template, c);
    expect(n && `${n.title}: ${n.description}`).toBe(text);
  });
});
