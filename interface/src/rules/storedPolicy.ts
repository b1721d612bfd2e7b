// A format policy as stored on the service, read for editing. Older or hand-made records keep
// numbers as text, leave out the masking keys or carry a zero error zone; the designer reads such
// templates, so the form opens them too, tidied up, and says what was changed.
import { FormatPolicySchema, PolicyTemplateSchema, type FormatPolicy } from "@/service/records";
import { DEFAULT_BUBBLE_WIDTH, DEFAULT_ERROR_ZONE } from "./templateDesign";

export interface StoredPolicy {
  policy: FormatPolicy;
  // What was changed to open the stored template, for the user; empty when nothing was.
  notes: string[];
}

export const UNREADABLE_POLICY = "This format policy could not be read.";

type Obj = Record<string, unknown>;
const isObject = (v: unknown): v is Obj => typeof v === "object" && v !== null && !Array.isArray(v);

export function readStoredPolicy(data: unknown): StoredPolicy {
  if (!isObject(data)) throw UNREADABLE_POLICY;
  const notes: string[] = [];
  const template = isObject(data.template) ? tidyTemplate(data.template, notes) : null;
  let held = template;
  if (template && !PolicyTemplateSchema.safeParse(template).success) {
    held = null;
    notes.length = 0;
    notes.push("The stored template could not be read, so it is not shown. Design it again before you update this policy.");
  }
  const parsed = FormatPolicySchema.safeParse({ ...data, template: held });
  if (!parsed.success) throw UNREADABLE_POLICY;
  return { policy: parsed.data, notes };
}

function tidyTemplate(stored: Obj, notes: string[]): Obj {
  let textNumbers = false;
  const num = (v: unknown): unknown => {
    if (typeof v !== "string" || v.trim() === "" || !Number.isFinite(Number(v))) return v;
    textNumbers = true;
    return Number(v);
  };
  const point = (p: unknown): unknown => (isObject(p) ? { ...p, x: num(p.x), y: num(p.y) } : p);

  const t: Obj = { ...stored, page_width: num(stored.page_width), page_height: num(stored.page_height) };
  const zoneFixed: string[] = [];
  t.fiducials = (Array.isArray(stored.fiducials) ? stored.fiducials : []).map((f: unknown) => {
    if (!isObject(f)) return f;
    const zone = num(f.error_zone);
    const fixed = !(typeof zone === "number" && zone > 0);
    if (fixed) zoneFixed.push(String(f.id ?? ""));
    return { ...f, x: num(f.x), y: num(f.y), error_zone: fixed ? DEFAULT_ERROR_ZONE : zone };
  });
  const widthFixed: string[] = [];
  t.fields = (Array.isArray(stored.fields) ? stored.fields : []).map((g: unknown) => {
    if (!isObject(g)) return g;
    const width = num(g.bubble_width);
    const fixed = !(typeof width === "number" && width > 0);
    if (fixed) widthFixed.push(String(g.id ?? ""));
    return {
      ...g,
      type: g.type ?? "digit_grid",
      columns: num(g.columns),
      rows: num(g.rows),
      bubble_width: fixed ? DEFAULT_BUBBLE_WIDTH : width,
      top_left: point(g.top_left),
      bottom_right: point(g.bottom_right),
      labels: g.labels ?? [],
      system_label: g.system_label ?? null,
    };
  });

  const pages = num(stored.pages_to_mask);
  if (pages === undefined || pages === null || pages === 0) {
    t.pages_to_mask = 1;
    notes.push("Pages to Mask was not set, so it is 1.");
  } else t.pages_to_mask = pages;
  if (stored.total_sheets === undefined) {
    t.total_sheets = null;
    notes.push("Total Sheets was not stored, so no minimum page count is set.");
  } else t.total_sheets = stored.total_sheets === null ? null : num(stored.total_sheets);
  if (stored.b_copy === undefined) {
    t.b_copy = null;
    notes.push("B Copy was not stored, so B-copy masking is off.");
  } else if (isObject(stored.b_copy)) {
    const b = stored.b_copy;
    t.b_copy = { ...b, pages_to_mask: num(b.pages_to_mask), pages_per_b_copy: num(b.pages_per_b_copy) };
  }
  if (zoneFixed.length) notes.push(`Fiducial ${zoneFixed.join(", ")} had no error zone above 0, so it is ${DEFAULT_ERROR_ZONE} px.`);
  if (widthFixed.length) notes.push(`Bubble grid ${widthFixed.join(", ")} had no bubble width above 0, so it is ${DEFAULT_BUBBLE_WIDTH} px.`);
  if (textNumbers) notes.push("Numbers stored as text were read as numbers.");
  return t;
}
