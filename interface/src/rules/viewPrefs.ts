// The scanning page's view preferences as kept in the web view's local storage. Stored values are
// outside input: anything unreadable or out of range gives the default.
import { z } from "zod";

export const PIPELINE_VIEW_KEY = "scan-console:pipeline-view";
export const PANEL_WIDTHS_KEY = "scan-console:panel-widths";
export const DUPLICATE_SPLIT_KEY = "scan-duplicate:panel-sizes";

export type PipelineView = "detailed" | "compact";
export const parsePipelineView = (stored: string | null): PipelineView => (stored === "detailed" ? "detailed" : "compact");

export const RAIL_WIDTH = { min: 180, max: 360, default: 232 };
export const DETAIL_WIDTH = { min: 260, max: 520, default: 340 };

const clampTo = (r: { min: number; max: number; default: number }, v: unknown) =>
  typeof v === "number" && Number.isFinite(v) ? Math.min(r.max, Math.max(r.min, v)) : r.default;

function parseJson(stored: string | null): unknown {
  if (stored === null) return null;
  try {
    return JSON.parse(stored);
  } catch {
    return null;
  }
}

export interface PanelWidths {
  rail: number;
  detail: number;
}

export function parsePanelWidths(stored: string | null): PanelWidths {
  const v = z.looseObject({ rail: z.unknown(), detail: z.unknown() }).safeParse(parseJson(stored));
  return { rail: clampTo(RAIL_WIDTH, v.success ? v.data.rail : null), detail: clampTo(DETAIL_WIDTH, v.success ? v.data.detail : null) };
}

// The scan side's share of the comparison, in percent.
export function parseDuplicateSplit(stored: string | null): number {
  const v = z.looseObject({ scan: z.number() }).safeParse(parseJson(stored));
  return v.success && Number.isFinite(v.data.scan) ? Math.min(75, Math.max(25, v.data.scan)) : 50;
}
