// The template designer's editing model: entries with stable keys, conversion from a stored
// template, and assembly into the template the service stores. No React here.
import type { PolicyTemplate, SystemLabel } from "@/service/records";

export interface Pt {
  x: number;
  y: number;
}

export interface FiducialEntry {
  key: number;
  id: string;
  error_zone: number;
  point: Pt | null;
}

export type Corner = "topLeft" | "bottomRight";

export interface GridEntry {
  key: number;
  id: string;
  columns: number;
  rows: number;
  bubble_width: number;
  topLeft: Pt | null;
  bottomRight: Pt | null;
  labels: string[];
  system_label: SystemLabel | null;
}

export interface BCopyValues {
  pages_to_mask: number | null;
  mask_position: "top" | "bottom";
  pages_per_b_copy: number | null;
}

export interface Size {
  width: number;
  height: number;
}

export interface DesignModel {
  fiducials: FiducialEntry[];
  grids: GridEntry[];
  pages_to_mask: number | null;
  total_sheets: number | null;
  bCopyOn: boolean;
  b_copy: BCopyValues | null;
  // The pixel size of the image the points were placed on; null until one is known. Points are
  // never reinterpreted in another image's pixels without converting them.
  frame: Size | null;
  // The size of the reference image shown now (0 x 0 until one has loaded).
  image: Size;
  // Set when the shown image cannot carry the stored points; assembly is refused with it.
  frameRefusal: string | null;
  nextKey: number;
}

export type Target = { kind: "fiducial"; key: number } | { kind: "grid"; key: number; corner: Corner } | null;

export const DEFAULT_ERROR_ZONE = 40;
export const DEFAULT_BUBBLE_WIDTH = 30;
export const B_COPY_DEFAULTS: BCopyValues = { pages_to_mask: 0.5, mask_position: "top", pages_per_b_copy: 1 };

// A stored number may arrive as text; one that does not convert counts as 0 (so it is "placed").
function num(value: unknown): number {
  const n = typeof value === "string" ? Number(value.trim() === "" ? NaN : value) : typeof value === "number" ? value : NaN;
  return Number.isFinite(n) ? n : 0;
}

function point(value: unknown): Pt {
  const p = (value ?? {}) as { x?: unknown; y?: unknown };
  return { x: num(p.x), y: num(p.y) };
}

export function emptyModel(): DesignModel {
  return {
    fiducials: [],
    grids: [],
    pages_to_mask: 1,
    total_sheets: null,
    bCopyOn: false,
    b_copy: null,
    frame: null,
    image: { width: 0, height: 0 },
    frameRefusal: null,
    nextKey: 1,
  };
}

export function fromPolicyTemplate(initial: PolicyTemplate | Record<string, unknown> | null | undefined): DesignModel {
  const model = emptyModel();
  if (!initial) return model;
  const t = initial as Record<string, unknown>;
  let key = 1;
  model.fiducials = (Array.isArray(t.fiducials) ? t.fiducials : []).map((f: Record<string, unknown>) => ({
    key: key++,
    id: String(f.id ?? ""),
    error_zone: num(f.error_zone),
    point: { x: num(f.x), y: num(f.y) },
  }));
  model.grids = (Array.isArray(t.fields) ? t.fields : []).map((g: Record<string, unknown>) => ({
    key: key++,
    id: String(g.id ?? ""),
    columns: num(g.columns),
    rows: num(g.rows),
    bubble_width: num(g.bubble_width),
    topLeft: point(g.top_left),
    bottomRight: point(g.bottom_right),
    labels: Array.isArray(g.labels) ? g.labels.map(String) : [],
    system_label: (g.system_label as SystemLabel | null | undefined) ?? null,
  }));
  model.nextKey = key;
  const pages = num(t.pages_to_mask);
  model.pages_to_mask = pages === 0 ? 1 : pages;
  model.total_sheets = t.total_sheets === undefined || t.total_sheets === null ? null : num(t.total_sheets);
  const b = t.b_copy as Record<string, unknown> | null | undefined;
  if (b) {
    model.bCopyOn = true;
    model.b_copy = {
      pages_to_mask: num(b.pages_to_mask),
      mask_position: b.mask_position === "bottom" ? "bottom" : "top",
      pages_per_b_copy: num(b.pages_per_b_copy),
    };
  }
  // The stored page size is the frame of the stored points: the page size saved while no scan is
  // loaded, so a stored template can be edited and saved without one.
  const w = num(t.page_width);
  const h = num(t.page_height);
  model.frame = w > 0 && h > 0 ? { width: w, height: h } : null;
  return model;
}

export const nextFiducialId = (m: DesignModel) => `fid_${m.fiducials.length + 1}`;
export const nextGridId = (m: DesignModel) => `field_${m.grids.length + 1}`;

export function addFiducial(m: DesignModel): [DesignModel, number] {
  const key = m.nextKey;
  const entry: FiducialEntry = { key, id: nextFiducialId(m), error_zone: DEFAULT_ERROR_ZONE, point: null };
  return [{ ...m, fiducials: [...m.fiducials, entry], nextKey: key + 1 }, key];
}

export function addGrid(m: DesignModel): DesignModel {
  const entry: GridEntry = {
    key: m.nextKey,
    id: nextGridId(m),
    columns: 6,
    rows: 10,
    bubble_width: DEFAULT_BUBBLE_WIDTH,
    topLeft: null,
    bottomRight: null,
    labels: [],
    system_label: null,
  };
  return { ...m, grids: [...m.grids, entry], nextKey: m.nextKey + 1 };
}

export function updateFiducial(m: DesignModel, key: number, patch: Partial<Omit<FiducialEntry, "key">>): DesignModel {
  return { ...m, fiducials: m.fiducials.map((f) => (f.key === key ? { ...f, ...patch } : f)) };
}

export function updateGrid(m: DesignModel, key: number, patch: Partial<Omit<GridEntry, "key">>): DesignModel {
  return { ...m, grids: m.grids.map((g) => (g.key === key ? { ...g, ...patch } : g)) };
}

export function removeFiducial(m: DesignModel, key: number): DesignModel {
  return { ...m, fiducials: m.fiducials.filter((f) => f.key !== key) };
}

export function removeGrid(m: DesignModel, key: number): DesignModel {
  return { ...m, grids: m.grids.filter((g) => g.key !== key) };
}

// "Clear" empties both lists; the masking values stay. With nothing placed, the shown image is
// the frame again.
export function clearEntries(m: DesignModel): DesignModel {
  const frame = m.image.width > 0 ? { ...m.image } : null;
  return { ...m, fiducials: [], grids: [], frame, frameRefusal: null };
}

export function setBCopy(m: DesignModel, on: boolean): DesignModel {
  return { ...m, bCopyOn: on, b_copy: on ? (m.b_copy ?? { ...B_COPY_DEFAULTS }) : m.b_copy };
}

// Row labels: one per row, so never more tags than rows.
export function addLabel(g: GridEntry, text: string): string[] {
  const value = text.trim();
  if (!value || g.labels.length >= g.rows) return g.labels;
  return [...g.labels, value];
}

// The page size the template is saved with: the reference image shown now, or while none is, the
// scan the points were placed on.
export function pageSize(m: DesignModel): Size | null {
  if (m.image.width > 0 && m.image.height > 0) return m.image;
  return m.frame;
}

const positiveWhole = (n: number | null | undefined): n is number => typeof n === "number" && Number.isInteger(n) && n >= 1;

export function duplicateGridIds(m: DesignModel): string[] {
  const seen = new Map<string, number>();
  for (const g of m.grids) if (g.id) seen.set(g.id, (seen.get(g.id) ?? 0) + 1);
  return [...seen].filter(([, n]) => n > 1).map(([id]) => id);
}

export function duplicateFiducialIds(m: DesignModel): string[] {
  const seen = new Map<string, number>();
  for (const f of m.fiducials) seen.set(f.id, (seen.get(f.id) ?? 0) + 1);
  return [...seen].filter(([, n]) => n > 1).map(([id]) => id);
}

// Why the template cannot be assembled yet, in the order a user would fix things.
export function templateProblems(m: DesignModel): string[] {
  const out: string[] = [];
  const placed = m.fiducials.every((f) => f.point) && m.grids.every((g) => g.topLeft && g.bottomRight);
  if (m.image.width <= 0 && (!pageSize(m) || !placed)) out.push("Load a reference scan.");
  if (m.frameRefusal) out.push(m.frameRefusal);
  if (m.fiducials.length < 3) out.push("Add at least 3 fiducials.");
  if (m.fiducials.some((f) => !f.point)) out.push("Place every fiducial.");
  if (m.fiducials.some((f) => !(f.error_zone > 0))) out.push("Every fiducial needs an error zone above 0.");
  if (m.grids.length === 0) out.push("Add a bubble grid.");
  for (const g of m.grids) {
    const name = g.id || "a grid";
    if (!g.id.trim()) out.push("Every bubble grid needs a Field ID.");
    if (!g.topLeft || !g.bottomRight) out.push(`Place both corners of ${name}.`);
    if (!positiveWhole(g.columns) || !positiveWhole(g.rows)) out.push(`${name} needs at least 1 column and 1 row.`);
    if (!(g.bubble_width > 0)) out.push(`${name} needs a bubble width above 0.`);
    if (positiveWhole(g.rows) && g.labels.length > g.rows) out.push(`${name} has more row labels than rows.`);
    if (new Set(g.labels).size !== g.labels.length) out.push(`${name} has the same row label twice.`);
  }
  for (const id of duplicateGridIds(m)) out.push(`Two bubble grids share the Field ID "${id}".`);
  if (!positiveWhole(m.pages_to_mask)) out.push("Pages to Mask must be a whole number of at least 1.");
  if (m.total_sheets !== null && !positiveWhole(m.total_sheets) && m.total_sheets !== 0) out.push("Total Sheets must be a whole number of at least 1.");
  if (m.bCopyOn) {
    const b = m.b_copy;
    if (!b || b.pages_to_mask === null || !(b.pages_to_mask > 0 && b.pages_to_mask <= 1)) out.push("Mask Fraction must be above 0 and at most 1.");
    if (!b || !positiveWhole(b.pages_per_b_copy)) out.push("Pages per B Copy must be a whole number of at least 1.");
  }
  return [...new Set(out)];
}

export function assemble(m: DesignModel): PolicyTemplate | null {
  const size = pageSize(m);
  if (!size || templateProblems(m).length) return null;
  return {
    page_width: size.width,
    page_height: size.height,
    fiducials: m.fiducials.map((f) => ({ id: f.id, x: f.point!.x, y: f.point!.y, error_zone: f.error_zone })),
    fields: m.grids.map((g) => ({
      type: "digit_grid" as const,
      id: g.id,
      columns: g.columns,
      rows: g.rows,
      bubble_width: g.bubble_width,
      top_left: { ...g.topLeft! },
      bottom_right: { ...g.bottomRight! },
      labels: [...g.labels],
      system_label: g.system_label,
    })),
    pages_to_mask: m.pages_to_mask!,
    total_sheets: m.total_sheets ? m.total_sheets : null,
    b_copy: m.bCopyOn && m.b_copy ? { pages_to_mask: m.b_copy.pages_to_mask!, mask_position: m.b_copy.mask_position, pages_per_b_copy: m.b_copy.pages_per_b_copy! } : null,
  };
}

