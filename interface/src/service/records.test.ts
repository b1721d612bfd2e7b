import { describe, expect, it } from "vitest";
import { ExamSessionSchema, parseCurrentUser, PolicyTemplateSchema, scanningWindowForWrite, ScanningWindowSchema, systemLabelText } from "./records";

const template = {
  page_width: 2480,
  page_height: 3508,
  fiducials: [{ id: "tl", x: 100, y: 100, error_zone: 60 }],
  fields: [
    { type: "digit_grid", id: "f0", columns: 6, rows: 10, bubble_width: 40, top_left: { x: 1, y: 2 }, bottom_right: { x: 3, y: 4 }, labels: [], system_label: "roll_number", extra: 1 },
  ],
  pages_to_mask: 1,
  total_sheets: null,
  b_copy: { pages_to_mask: 0.25, mask_position: "top", pages_per_b_copy: 2 },
};

describe("policy template", () => {
  it("accepts a template and keeps keys it does not know", () => {
    const parsed = PolicyTemplateSchema.parse(template);
    expect((parsed.fields[0] as Record<string, unknown>).extra).toBe(1);
  });

  it.each([
    ["a NaN size", { page_width: NaN }],
    ["a negative error zone", { fiducials: [{ id: "a", x: 1, y: 1, error_zone: -1 }] }],
    ["no leading page masked", { pages_to_mask: 0 }],
    ["a B-copy fraction above 1", { b_copy: { pages_to_mask: 1.5, mask_position: "top", pages_per_b_copy: 1 } }],
    ["an unknown system label", { fields: [{ ...template.fields[0], system_label: "seat" }] }],
  ])("refuses %s", (_n, change) => {
    expect(PolicyTemplateSchema.safeParse({ ...template, ...change }).success).toBe(false);
  });

  it("names the system labels", () => {
    expect(systemLabelText("roll_number_enrollment_number")).toBe("Roll / Enrollment No.");
    expect(systemLabelText(null)).toBeNull();
  });
});

describe("records", () => {
  it("writes a window's nested reads as identifiers", () => {
    const w = ScanningWindowSchema.parse({
      uuid: "w",
      name: "W",
      short_name: "w",
      description: null,
      format_policies: [{ format_policy: { uuid: "p1", name: "x" } }],
      from_date: "2026-01-01",
      to_date: "2026-01-02",
      allocations: [{ employee: { uuid: "e1" } }],
      can_override_system: true,
    });
    expect(scanningWindowForWrite(w)).toMatchObject({ description: "", format_policies: ["p1"], allocations: ["e1"] });
  });

  const session = { uuid: "s1", format_policy: { uuid: "p1", name: "Maths", short_name: "M", template, aggregation_field: "f0" }, scanning_window: { short_name: "W" } };
  it.each([
    ["a session", session, true],
    ["a session without a policy", { uuid: "s1", format_policy: null }, true],
    ["a session without an identifier", { ...session, uuid: undefined }, false],
    ["a template that fails its check", { ...session, format_policy: { ...session.format_policy, template: { ...template, page_width: NaN } } }, false],
    ["masking out of shape, left for the filing to judge", { ...session, format_policy: { ...session.format_policy, template: { ...template, pages_to_mask: 1.5, b_copy: { mask_position: "Top" } } } }, true],
  ])("reads %s as an exam session: %s", (_n, row, ok) => {
    expect(ExamSessionSchema.safeParse(row).success).toBe(ok);
  });

  it("treats a reply without a user object as no user", () => {
    expect(parseCurrentUser(null)).toBeNull();
    expect(parseCurrentUser({ username: "x" })).toBeNull();
    expect(parseCurrentUser({ uuid: "u", modules: "bad" })).toMatchObject({ uuid: "u", modules: [], has_pin: false });
  });
});
