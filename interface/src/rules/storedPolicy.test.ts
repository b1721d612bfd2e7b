import { describe, expect, it } from "vitest";
import { readStoredPolicy, UNREADABLE_POLICY } from "./storedPolicy";
import { storedTemplate } from "./testing/templates";

const template = storedTemplate({ total_sheets: 2 });
const policy = (t: unknown) => ({ uuid: "p1", name: "Paper", short_name: "P", description: null, aggregation_field: "roll", template: t });

describe("a stored format policy opened for editing", () => {
  it("opens a sound template unchanged and without notes", () => {
    const { policy: p, notes } = readStoredPolicy(policy(template));
    expect(p.template).toEqual(template);
    expect(notes).toEqual([]);
  });

  it.each([
    [
      "without total_sheets and b_copy",
      (({ total_sheets: _t, b_copy: _b, ...rest }) => rest)(template),
      { total_sheets: null, b_copy: null },
      ["Total Sheets was not stored, so no minimum page count is set.", "B Copy was not stored, so B-copy masking is off."],
    ],
    [
      "with numbers stored as text",
      { ...template, page_width: "1000", total_sheets: "2", fields: [{ ...template.fields[0], columns: "3", top_left: { x: "200", y: 300 } }] },
      { page_width: 1000, total_sheets: 2, fields: [{ ...template.fields[0] }] },
      ["Numbers stored as text were read as numbers."],
    ],
    [
      "with an error zone of 0",
      { ...template, fiducials: [{ ...template.fiducials[0], error_zone: 0 }, ...template.fiducials.slice(1)] },
      { fiducials: template.fiducials },
      ["Fiducial tl had no error zone above 0, so it is 40 px."],
    ],
  ])("opens a template %s, tidied up, and says what changed", (_name, stored, expected, notes) => {
    const read = readStoredPolicy(policy(stored));
    expect(read.policy.template).toMatchObject(expected);
    expect(read.notes).toEqual(notes);
    expect(read.policy).toMatchObject({ name: "Paper", short_name: "P", description: "", aggregation_field: "roll" });
  });

  it("opens the form without a template it cannot read, and says so", () => {
    const read = readStoredPolicy(policy({ ...template, fiducials: "none", page_width: "wide" }));
    expect(read.policy.template).toBeNull();
    expect(read.notes).toEqual(["The stored template could not be read, so it is not shown. Design it again before you update this policy."]);
  });

  it("refuses a reply that is no format policy", () => {
    expect(() => readStoredPolicy({ uuid: "p1" })).toThrow(UNREADABLE_POLICY);
  });
});
