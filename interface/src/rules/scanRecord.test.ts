import { describe, expect, it } from "vitest";
import type { DecodeResult } from "../native/scanning";
import { duplicateCheckDue, filedMasking, maskPlan, maskQueueArguments, readCopyDecision, readCopyRecord, withEditedValues } from "./scanRecord";

describe("masking plan", () => {
  const plan = (pages_to_mask: unknown, total_sheets: unknown, b_copy: unknown) => ({ pages_to_mask, total_sheets, b_copy });
  it.each([
    [{}, plan(1, null, null)],
    [{ pages_to_mask: 2, total_sheets: 4 }, plan(2, 4, null)],
    [{ pages_to_mask: "2", total_sheets: "4.0" }, plan(2, 4, null)],
    [{ pages_to_mask: null, total_sheets: null, b_copy: null }, plan(1, null, null)],
    [{ b_copy: { pages_to_mask: "0.25", mask_position: "top", pages_per_b_copy: 2.0 } }, plan(1, null, { pages_to_mask: 0.25, mask_position: "top", pages_per_b_copy: 2 })],
  ])("template %j gives %j", (template, config) => {
    expect(maskPlan(template)).toEqual({ config, problem: null });
  });

  // Never guessed at: each of these would have been uploaded with other masking than asked for.
  it.each([
    [{ pages_to_mask: 1.5 }, "pages to mask is 1.5, not a whole number of pages"],
    [{ total_sheets: 0 }, "total sheets is 0, not a whole number of pages"],
    [{ total_sheets: "x" }, 'total sheets is "x", not a whole number of pages'],
    [{ b_copy: { pages_to_mask: 0.3, mask_position: "Top", pages_per_b_copy: 2 } }, 'the B-copy band position is "Top", not "top" or "bottom"'],
    [{ b_copy: { pages_to_mask: 0.3, mask_position: "top", pages_per_b_copy: 0 } }, "the B-copy pages per copy is 0, not a whole number of at least 1"],
    [{ b_copy: { pages_to_mask: "abc", mask_position: "top", pages_per_b_copy: 2 } }, 'the B-copy band is "abc", not a part of the page above 0 and at most 1'],
    [{ b_copy: { pages_to_mask: 0.25, mask_position: "top" } }, "the B-copy pages per copy is undefined, not a whole number of at least 1"],
    [{ b_copy: [0.3, "top", 2] }, 'the B-copy masking is [0.3,"top",2], not a set of values'],
  ])("template %j cannot be masked: %s", (template, problem) => {
    expect(maskPlan(template)).toEqual({ config: null, problem });
    expect(maskQueueArguments(template)).toEqual({ problem });
    expect(filedMasking(template)).toEqual({ mask_config: { pages_to_mask: null, total_sheets: null, b_copy: null, ...template }, mask_problem: problem });
  });

  it("gives the masking command its arguments from a stored plan", () => {
    expect(maskQueueArguments({ pages_to_mask: "3", total_sheets: 5, b_copy: { pages_to_mask: 0.5, mask_position: "bottom", pages_per_b_copy: "2" } })).toEqual({
      args: { pagesToMask: 3, totalSheets: 5, bCopy: { pagesToMask: 0.5, maskPosition: "bottom", pagesPerBCopy: 2 } },
    });
    expect(maskQueueArguments({ pages_to_mask: 0 })).toEqual({ args: { pagesToMask: 1, totalSheets: null, bCopy: null } });
    expect(maskQueueArguments(undefined)).toEqual({ args: { pagesToMask: 1, totalSheets: null, bCopy: null } });
  });
});

const result = (flagged: boolean[]): DecodeResult => ({
  alignment_confidence: 1,
  fiducials: [],
  fields: flagged.map((f, i) => ({ field_id: `f${i}`, value: "1", computed_value: "1", confidence: 1, flagged: f, columns: [], reader: "read" })),
  blank_status: "none",
});

const found = (count: number | null, local: string[] = []) => ({ count: count ?? 0, unchecked: count === null, local });

describe("bucket of a read copy", () => {
  it.each([
    [[false, false], false, found(0), undefined, "queue"],
    [[false, true], false, found(0), undefined, "pending"],
    [[false], true, found(0), undefined, "pending"],
    [[false], false, found(1), undefined, "pending"],
    [[false], false, found(null), undefined, "queue"],
    [[false], false, found(null, ["a_1"]), undefined, "pending"],
    [[false], false, found(0, ["a_1"]), undefined, "pending"],
    [[true], false, found(null), undefined, "pending"],
    [[false], false, found(0), "pages to mask is 1.5, not a whole number of pages", "pending"],
    [[], false, found(0), undefined, "queue"],
  ] as const)("flags %j, short %s, duplicates %j, masking problem %s -> %s", (flags, short, dups, maskProblem, decision) => {
    expect(readCopyDecision(result([...flags]), short, { ...dups, local: [...dups.local] }, maskProblem)).toBe(decision);
  });

  it("marks a copy filed without an answer to its duplicate check, so its upload checks it first", () => {
    const ctx = { formatUuid: "F1", scannedAt: "t", username: "u", masking: { mask_config: { pages_to_mask: 1, total_sheets: null, b_copy: null } } };
    const unchecked = readCopyRecord(ctx, result([false]), false, found(null));
    expect(unchecked).toMatchObject({ duplicate_count: 0, duplicates_unchecked: true });
    expect(unchecked).not.toHaveProperty("local_duplicates");
    expect(duplicateCheckDue(unchecked)).toBe(true);
    const checked = readCopyRecord(ctx, result([false]), false, found(0, ["a_1"]));
    expect(checked).not.toHaveProperty("duplicates_unchecked");
    expect(checked.local_duplicates).toEqual(["a_1"]);
    expect(duplicateCheckDue(checked)).toBe(false);
    // Cleared by a single-key write once the check has answered.
    expect(duplicateCheckDue({ ...unchecked, duplicates_unchecked: "" })).toBe(false);
  });

  it("edits only the values given", () => {
    const edited = withEditedValues(result([false, true]), { f1: "9", other: "x" });
    expect(edited.fields.map((f) => [f.value, f.computed_value])).toEqual([["1", "1"], ["9", "1"]]);
  });
});
