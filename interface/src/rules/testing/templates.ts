// Checked templates for tests, built from the few keys a test is about; the rest are any valid
// template's.
import type { PolicyTemplate, TemplateField } from "@/service/records";

export const grid = (over: Partial<TemplateField> & Pick<TemplateField, "id">): TemplateField => ({
  type: "digit_grid",
  columns: 1,
  rows: 10,
  bubble_width: 40,
  top_left: { x: 100, y: 100 },
  bottom_right: { x: 400, y: 500 },
  ...over,
});

export const corners = (count: number): PolicyTemplate["fiducials"] =>
  Array.from({ length: count }, (_, i) => ({ id: `c${i}`, x: 50 + 100 * i, y: 50, error_zone: 60 }));

export const policyTemplate = (over: Partial<PolicyTemplate> = {}): PolicyTemplate => ({
  page_width: 1000,
  page_height: 1400,
  fiducials: corners(3),
  fields: [],
  pages_to_mask: 1,
  total_sheets: null,
  b_copy: null,
  ...over,
});

// A stored template of three corner marks and one three-column grid, as the service keeps it.
export const storedTemplate = (over: Partial<PolicyTemplate> = {}): PolicyTemplate =>
  policyTemplate({
    fiducials: [
      { id: "tl", x: 50, y: 60, error_zone: 40 },
      { id: "tr", x: 950, y: 60, error_zone: 40 },
      { id: "bl", x: 50, y: 1340, error_zone: 40 },
    ],
    fields: [grid({ id: "roll", columns: 3, bubble_width: 30, top_left: { x: 200, y: 300 }, bottom_right: { x: 260, y: 570 }, labels: [], system_label: null })],
    ...over,
  });
