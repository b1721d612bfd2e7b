// What the review draws over a scanned page, in page pixels: the located corner marks, every
// bubble (coloured by what the reading made of it) and a box around each problem column.
import type { DecodeResult } from "../native/scanning";
import type { SessionTemplate } from "@/service/records";
import { fieldProblems, joinLabels } from "./review";

export const FIDUCIAL_SIZE = 20;
export const FIDUCIAL_STROKE = "rgba(59, 130, 246, 0.9)";
export const PROBLEM_STROKE = "rgba(217, 119, 6, 0.95)";
export const SELECTED_STROKE = "rgba(22, 163, 74, 0.95)";
export const OTHER_STROKE = "rgba(120, 120, 120, 0.35)";
const DEFAULT_SPACING = 20;

export interface MarkSquare {
  x: number;
  y: number;
  size: number;
}
export interface MarkCircle {
  x: number;
  y: number;
  r: number;
  stroke: string;
  width: number;
}
export interface ProblemBox {
  x: number;
  y: number;
  width: number;
  height: number;
  tag: string;
}
export interface MarkPlan {
  squares: MarkSquare[];
  circles: MarkCircle[];
  boxes: ProblemBox[];
}

const finite = (n: number | null | undefined): n is number => typeof n === "number" && Number.isFinite(n);

// Distance between the first two bubbles (by row) of the first column that has two.
export function bubbleSpacing(result: DecodeResult): number {
  for (const field of result.fields) {
    for (const col of field.columns) {
      const placed = col.bubbles.filter((b) => finite(b.x_px) && finite(b.y_px)).sort((a, b) => a.row - b.row);
      if (placed.length < 2) continue;
      const [a, b] = placed as [(typeof placed)[0], (typeof placed)[0]];
      const d = Math.hypot(b.x_px! - a.x_px!, b.y_px! - a.y_px!);
      return d > 0 ? d : DEFAULT_SPACING;
    }
  }
  return DEFAULT_SPACING;
}

export const bubbleRadius = (spacing: number): number => Math.min(14, Math.max(4, 0.38 * spacing));

export function markPlan(template: SessionTemplate | null | undefined, result: DecodeResult): MarkPlan {
  const spacing = bubbleSpacing(result);
  const r = bubbleRadius(spacing);
  const squares = result.fiducials.filter((f) => finite(f.x_px) && finite(f.y_px)).map((f) => ({ x: f.x_px!, y: f.y_px!, size: FIDUCIAL_SIZE }));
  const circles: MarkCircle[] = [];
  const boxes: ProblemBox[] = [];
  for (const field of result.fields) {
    const problems = fieldProblems(template, field);
    field.columns.forEach((col, index) => {
      const column = typeof col.column === "number" ? col.column : index;
      const problem = problems.find((p) => p.column === column);
      const candidates = new Set(problem?.kind === "double" ? problem.candidates.map((c) => c.row) : []);
      const placed = col.bubbles.filter((b) => finite(b.x_px) && finite(b.y_px));
      for (const b of placed) {
        const selected = col.selected_row !== null && b.row === col.selected_row;
        const [stroke, width] = candidates.has(b.row) || (selected && field.flagged)
          ? [PROBLEM_STROKE, 3]
          : selected
            ? [SELECTED_STROKE, 3]
            : [OTHER_STROKE, 1];
        circles.push({ x: b.x_px!, y: b.y_px!, r, stroke, width });
      }
      if (!problem || placed.length === 0) return;
      const xs = placed.map((b) => b.x_px!);
      const ys = placed.map((b) => b.y_px!);
      const grow = 0.6 * spacing;
      const x = Math.min(...xs) - grow;
      const y = Math.min(...ys) - grow;
      boxes.push({
        x,
        y,
        width: Math.max(...xs) + grow - x,
        height: Math.max(...ys) + grow - y,
        tag: problem.kind === "double" ? `Column ${column + 1}: ${joinLabels(problem)}` : `Column ${column + 1}: nothing marked`,
      });
    });
  }
  return { squares, circles, boxes };
}

// A tag is written above its box's top-left corner; a sans-serif letter is at most about this wide.
const TAG_LETTER_WIDTH = 0.62;
const TAG_GAP = 4;

// The line above its box each tag is written on (0 = just above it). Tags that would run into an
// earlier one, of this field or of a field beside it, move up a line until they are clear.
export function tagLines(boxes: readonly ProblemBox[], font: number): number[] {
  const placed: { left: number; right: number; top: number; bottom: number }[] = [];
  return boxes.map((b) => {
    const right = b.x + b.tag.length * font * TAG_LETTER_WIDTH;
    for (let line = 0; ; line++) {
      const bottom = b.y - 6 - line * (font + TAG_GAP);
      const rect = { left: b.x, right, top: bottom - font, bottom };
      const clash = placed.some((p) => rect.left < p.right && p.left < rect.right && rect.top < p.bottom + TAG_GAP && p.top < rect.bottom + TAG_GAP);
      if (!clash || line >= boxes.length) {
        placed.push(rect);
        return line;
      }
    }
  });
}
