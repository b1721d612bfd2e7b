import { describe, expect, it } from "vitest";
import type { DecodeResult } from "../native/scanning";
import { buildMaskConfig, duplicateCheckDue, maskQueueArguments, readCopyDecision, readCopyRecord, withEditedValues } from "./scanRecord";

describe("masking plan", () => {
  it.each([
    [{}, { pages_to_mask: 1, total_sheets: null, b_copy: null }],
    [{ pages_to_mask: 2, total_sheets: 4 }, { pages_to_mask: 2, total_sheets: 4, b_copy: null }],
    [{ pages_to_mask: "2", total_sheets: "4.0" }, { pages_to_mask: 2, total_sheets: 4, b_copy: null }],
    [{ pages_to_mask: 1.5, total_sheets: 0 }, { pages_to_mask: 1, total_sheets: null, b_copy: null }],
    [{ pages_to_mask: null, total_sheets: "x" }, { pages_to_mask: 1, total_sheets: null, b_copy: null }],
    [
      { b_copy: { pages_to_mask: "0.25", mask_position: "top", pages_per_b_copy: 2.0 } },
      { pages_to_mask: 1, total_sheets: null, b_copy: { pages_to_mask: 0.25, mask_position: "top", pages_per_b_copy: 2 } },
    ],
    [{ b_copy: { pages_to_mask: 0.25, mask_position: "left", pages_per_b_copy: 2 } }, { pages_to_mask: 1, total_sheets: null, b_copy: null }],
    [{ b_copy: { pages_to_mask: 0.25, mask_position: "top" } }, { pages_to_mask: 1, total_sheets: null, b_copy: null }],
  ])("template %j gives %j", (template, config) => {
    expect(buildMaskConfig(template)).toEqual(config);
  });

  it("gives the masking command whole numbers from a stored plan", () => {
    expect(maskQueueArguments({ pages_to_mask: "3", total_sheets: 5.7, b_copy: { pages_to_mask: 0.5, mask_position: "bottom", pages_per_b_copy: "2" } })).toEqual({
      pagesToMask: 3,
      totalSheets: 5,
      bCopy: { pagesToMask: 0.5, maskPosition: "bottom", pagesPerBCopy: 2 },
    });
    expect(maskQueueArguments(undefined)).toEqual({ pagesToMask: 1, totalSheets: null, bCopy: null });
  });
});

const result = (flagged: boolean[]): DecodeResult => ({
  alignment_confidence: 1,
  fiducials: [],
  fields: flagged.map((f, i) => ({ field_id: `f${i}`, value: "1", computed_value: "1", confidence: 1, flagged: f, columns: [], reader: "read" })),
  blank_status: "none",
});

describe("bucket of a read copy", () => {
  it.each([
    [[false, false], false, 0, "queue"],
    [[false, true], false, 0, "pending"],
    [[false], true, 0, "pending"],
    [[false], false, 1, "pending"],
    [[false], false, null, "queue"],
    [[true], false, null, "pending"],
    [[], false, 0, "queue"],
  ] as const)("flags %j, short %s, duplicates %s -> %s", (flags, short, dups, decision) => {
    expect(readCopyDecision(result([...flags]), short, dups)).toBe(decision);
  });

  it("marks a copy filed without an answer to its duplicate check, so its upload checks it first", () => {
    const ctx = { formatUuid: "F1", scannedAt: "t", username: "u", maskConfig: { pages_to_mask: 1, total_sheets: null, b_copy: null } };
    const unchecked = readCopyRecord(ctx, result([false]), false, null);
    expect(unchecked).toMatchObject({ duplicate_count: 0, duplicates_unchecked: true });
    expect(duplicateCheckDue(unchecked)).toBe(true);
    const checked = readCopyRecord(ctx, result([false]), false, 0);
    expect(checked).not.toHaveProperty("duplicates_unchecked");
    expect(duplicateCheckDue(checked)).toBe(false);
    // Cleared by a single-key write once the check has answered.
    expect(duplicateCheckDue({ ...unchecked, duplicates_unchecked: "" })).toBe(false);
  });

  it("edits only the values given", () => {
    const edited = withEditedValues(result([false, true]), { f1: "9", other: "x" });
    expect(edited.fields.map((f) => [f.value, f.computed_value])).toEqual([["1", "1"], ["9", "1"]]);
  });
});
