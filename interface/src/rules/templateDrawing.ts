// What the template designer draws over the reference scan and says about it: the draw plan, the
// zoom, clicks in image pixels, the placement prompt and the progress line. No React here.
import type { DesignModel, GridEntry, Pt, Size, Target } from "./templateDesign";

// Zoom: 1 is the image's own pixel size.
export function stepZoom(zoom: number, direction: 1 | -1): number {
  return Math.min(3, Math.max(0.25, Math.round((zoom + 0.1 * direction) * 100) / 100));
}

// The zoom at which the whole width of the scan fits the space it is shown in.
export function fitZoom(spaceWidth: number, imageWidth: number): number {
  if (!(spaceWidth > 0 && imageWidth > 0)) return 1;
  return Math.min(3, Math.max(0.25, Math.floor((spaceWidth / imageWidth) * 100) / 100));
}

// A click on the displayed canvas, in image pixels.
export function clickToImage(clientX: number, clientY: number, rect: { left: number; top: number; width: number; height: number }, image: Size): Pt {
  return { x: ((clientX - rect.left) * image.width) / rect.width, y: ((clientY - rect.top) * image.height) / rect.height };
}

export const FIDUCIAL_COLOUR = "#22ff6a";
export const GRID_COLOUR = "#22e0ff";
export const TARGET_COLOUR = "#ffb020";

export type Shape =
  | { kind: "circle"; x: number; y: number; r: number; colour: string; width: number; dash?: number[] }
  | { kind: "rect"; x: number; y: number; w: number; h: number; colour: string; width: number }
  | { kind: "text"; x: number; y: number; text: string; colour: string; font: string };

export function bubbleCentres(g: Pick<GridEntry, "columns" | "rows" | "topLeft" | "bottomRight">): Pt[] {
  if (!g.topLeft || !g.bottomRight) return [];
  const cols = Math.max(0, Math.floor(g.columns));
  const rows = Math.max(0, Math.floor(g.rows));
  const dx = cols > 1 ? (g.bottomRight.x - g.topLeft.x) / (cols - 1) : 0;
  const dy = rows > 1 ? (g.bottomRight.y - g.topLeft.y) / (rows - 1) : 0;
  const out: Pt[] = [];
  for (let r = 0; r < rows; r++) for (let c = 0; c < cols; c++) out.push({ x: g.topLeft.x + c * dx, y: g.topLeft.y + r * dy });
  return out;
}

export function drawPlan(m: DesignModel, target: Target): Shape[] {
  const shapes: Shape[] = [];
  for (const f of m.fiducials) {
    if (!f.point) continue;
    const colour = target?.kind === "fiducial" && target.key === f.key ? TARGET_COLOUR : FIDUCIAL_COLOUR;
    const r = Math.max(14, f.error_zone);
    const h = Math.max(10, 0.4 * r);
    shapes.push({ kind: "circle", x: f.point.x, y: f.point.y, r, colour, width: 2, dash: [5, 5] });
    shapes.push({ kind: "rect", x: f.point.x - h, y: f.point.y - h, w: 2 * h, h: 2 * h, colour, width: 3 });
    shapes.push({ kind: "text", x: f.point.x + h + 4, y: f.point.y - h - 4, text: f.id, colour, font: "bold 11px monospace" });
  }
  for (const g of m.grids) {
    if (!g.topLeft || !g.bottomRight) continue;
    const colour = target?.kind === "grid" && target.key === g.key ? TARGET_COLOUR : GRID_COLOUR;
    const margin = g.bubble_width / 2 + 4;
    const left = g.topLeft.x;
    const top = g.topLeft.y;
    shapes.push({ kind: "rect", x: left - margin, y: top - margin, w: g.bottomRight.x - left + 2 * margin, h: g.bottomRight.y - top + 2 * margin, colour, width: 2.5 });
    shapes.push({ kind: "text", x: left - margin, y: top - margin - 6, text: `${g.id}  ${g.columns}×${g.rows}`, colour, font: "bold 11px monospace" });
    const r = Math.max(2, g.bubble_width / 2);
    for (const c of bubbleCentres(g)) shapes.push({ kind: "circle", x: c.x, y: c.y, r, colour, width: 2 });
  }
  return shapes;
}

export function placementPrompt(m: DesignModel, target: Target, detecting: boolean): string | null {
  if (detecting) return "Detecting marker…";
  if (!target) return null;
  if (target.kind === "fiducial") {
    const f = m.fiducials.find((x) => x.key === target.key);
    return `Click the scan to place ${f?.id || "fiducial"}`;
  }
  const g = m.grids.find((x) => x.key === target.key);
  return `Click the ${target.corner === "topLeft" ? "top-left" : "bottom-right"} bubble of ${g?.id || "grid"}`;
}

export function progressText(m: DesignModel): string {
  const placed = m.fiducials.filter((f) => f.point).length;
  const mapped = m.grids.filter((g) => g.topLeft && g.bottomRight).length;
  return `${placed} of ${m.fiducials.length} fiducials placed · ${mapped} of ${m.grids.length} grids mapped`;
}

export const fileNameOf = (p: string) => p.split(/[/\\]/).pop() ?? p;
