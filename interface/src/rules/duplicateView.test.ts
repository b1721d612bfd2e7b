import { describe, expect, it } from "vitest";
import { changedValues, checkFieldValue, copyButtonPress, copyScannedBy, duplicateBanner, matchLine, matchTitle, mayAutoAccept, relativeTime, rowValues, scannedByText, zoomStep, type AutoAcceptInput } from "./duplicateView";
import { grid } from "./testing/templates";
import { parseDuplicateSplit, parsePanelWidths, parsePipelineView } from "./viewPrefs";

describe("auto-accept", () => {
  const fresh: AutoAcceptInput = {
    answeredFor: '{"roll":"1234"}',
    currentValues: '{"roll":"1234"}',
    succeeded: true,
    fetching: false,
    placeholder: false,
    fetchedWhileShown: true,
    rows: 0,
    online: true,
    duplicateOnly: true,
    actionRunning: false,
    alreadyTried: false,
  };
  it.each([
    [{}, true],
    [{ answeredFor: '{"roll":"9999"}' }, false],
    [{ succeeded: false }, false],
    [{ fetching: true }, false],
    [{ placeholder: true }, false],
    [{ fetchedWhileShown: false }, false],
    [{ rows: 1 }, false],
    [{ online: false }, false],
    [{ duplicateOnly: false }, false],
    [{ actionRunning: true }, false],
    [{ alreadyTried: true }, false],
  ])("%j -> %s", (change, expected) => expect(mayAutoAccept({ ...fresh, ...change })).toBe(expected));
});

describe("comparison texts", () => {
  const now = Date.parse("2026-03-02T10:00:00.000Z");
  const before = (s: number) => new Date(now - s * 1000).toISOString();
  it.each([
    [before(30), "30 seconds ago"],
    [before(90), "2 minutes ago"],
    [before(3 * 3600), "3 hours ago"],
    [before(86400), "yesterday"],
    ["nonsense", null],
    [null, null],
  ])("relative %s -> %s", (iso, text) => expect(relativeTime(iso, now, "en")).toBe(text));

  it.each([
    [0, 1, true, null, "No uploaded copy has these IDs any more. Accept this scan (it moves to the Upload queue), or discard it."],
    [1, 3, true, "5 minutes ago", "3 uploaded copies share these IDs. Compare them with this scan before deciding; nothing was sent yet."],
    [1, 1, true, "5 minutes ago", "Same IDs as a copy uploaded 5 minutes ago. Nothing was sent yet."],
    [1, 0, true, null, "Same IDs as a copy uploaded. Nothing was sent yet."],
    [0, 1, false, null, "Same IDs as a copy uploaded. Nothing was sent yet."],
  ])("banner rows %i count %i", (rows, count, settled, ago, text) => expect(duplicateBanner(rows, count, settled, ago).text).toBe(text));

  it("names who scanned the match", () => {
    const row = { uuid: "u", scanned_by: { user_display_name: "Asha", code: "E12", department_label: null } };
    expect([scannedByText(row), scannedByText({ uuid: "u", scanned_by: { code: "E12" } })]).toEqual(["Asha · E12", "—"]);
    expect(matchLine(1, 3, row, "2 hours ago")).toBe("Uploaded copy 2 of 3 · Asha · 2 hours ago");
    expect(matchLine(0, 2, { uuid: "u" }, null)).toBe("Uploaded copy 1 of 2");
  });

  it.each([
    ["a.pdf", false, "a.pdf"],
    ["a.pdf", true, "a.pdf"],
    [null, true, "Looking it up…"],
    ["", false, "Uploaded copy"],
  ])("match title %s (looking up %s) -> %s", (name, lookingUp, title) => expect(matchTitle({ full_copy_name: name }, lookingUp)).toBe(title));

  it.each([
    ["ana", "ana"],
    ["", "—"],
    [null, "—"],
  ])("this scan was scanned by %j -> %s", (by, text) => expect(copyScannedBy(by)).toBe(text));

  it.each([
    [null, "full_copy", false, "show"],
    ["full_copy", "full_copy", true, "retry"],
    ["full_copy", "masked_copy", true, "show"],
    ["full_copy", "full_copy", false, "show"],
  ] as const)("copy button: %s shown, %s pressed, failed %s -> %s", (shown, pressed, failed, action) =>
    expect(copyButtonPress(shown, pressed, failed)).toBe(action));
});

describe("Edit IDs", () => {
  it.each([
    [{ columns: 4 }, "1234", null],
    [{ columns: 4 }, "", "Enter a value."],
    [{ columns: 4 }, "123", "Must be exactly 4 digits."],
    [{ columns: 4 }, "12a4", "Must be exactly 4 digits."],
    [{ columns: 2, labels: ["A", "B", "C", "D"] }, "BD", null],
    [{ columns: 2, labels: ["A", "B", "C", "D"] }, "B1", "Must be exactly 2 of A, B, C, D."],
    [{ columns: 2, labels: ["10", "20"] }, "12", null],
  ])("%j %j -> %s", (field, value, error) => expect(checkFieldValue(field, value)).toBe(error));

  it("sends only the changed fields and starts the row dialog from the stored parsed_ values", () => {
    expect(changedValues({ a: "1", b: "2" }, { a: "1", b: "3" })).toEqual({ b: "3" });
    expect(changedValues({ a: "1" }, { a: "1" })).toEqual({});
    const fields = [grid({ id: "qp", system_label: "question_paper_id" }), grid({ id: "roll", system_label: "roll_number" })];
    expect(rowValues({ uuid: "u", parsed_question_paper_id: 101 }, fields)).toEqual({ qp: "101", roll: "" });
  });
});

describe("view preferences and zoom", () => {
  it.each([
    [null, 50],
    ['{"scan":70}', 70],
    ['{"scan":90}', 75],
    ['{"scan":5}', 25],
    ['{"scan":"70"}', 50],
    ["garbage", 50],
  ])("split %s -> %i", (stored, share) => expect(parseDuplicateSplit(stored)).toBe(share));

  it.each([
    [null, { rail: 232, detail: 340 }],
    ['{"rail":300,"detail":400}', { rail: 300, detail: 400 }],
    ['{"rail":10,"detail":9999}', { rail: 180, detail: 520 }],
    ['{"rail":null,"detail":"x"}', { rail: 232, detail: 340 }],
    ["[1,2]", { rail: 232, detail: 340 }],
  ])("widths %s", (stored, widths) => expect(parsePanelWidths(stored)).toEqual(widths));

  it("reads the pipeline view", () => expect(["detailed", "compact", "x", null].map(parsePipelineView)).toEqual(["detailed", "compact", "compact", "compact"]));

  it.each([
    [1, 0.25, 1.25],
    [3, 0.25, 3],
    [0.25, -0.25, 0.25],
    [1.1, 0.1, 1.2],
  ])("zoom %d %+d -> %d", (zoom, delta, next) => expect(zoomStep(zoom, delta, 0.25, 3)).toBe(next));
});
