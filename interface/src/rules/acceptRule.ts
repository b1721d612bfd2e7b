// When a copy under review may be accepted, and how its values are edited digit by digit.
import type { FieldResult } from "../native/scanning";
import type { SessionTemplate } from "@/service/records";
import { fieldDisplayName, templateField } from "./review";
import type { ScanCopy } from "./scanCopy";

export function fieldWidth(template: SessionTemplate | null | undefined, field: FieldResult): number {
  const columns = templateField(template, field.field_id)?.columns;
  return typeof columns === "number" && columns > 0 ? columns : field.columns.length;
}

const MISSING = new Set(["_", "?", " "]);

// 1-based columns of `value` that still need a digit.
export function missingColumns(value: string, width: number): number[] {
  const chars = [...value];
  const out: number[] = [];
  for (let i = 0; i < width; i++) {
    const c = chars[i];
    if (c === undefined || MISSING.has(c)) out.push(i + 1);
  }
  return out;
}

export function acceptBlocker(
  template: SessionTemplate | null | undefined,
  copy: Pick<ScanCopy, "result" | "pageCountMismatch" | "maskProblem">,
  values: Record<string, string>,
): string | null {
  if (!copy.result) return "This copy could not be read.";
  if (copy.maskProblem) return "This paper's masking is set up wrong. Fix it in the format policy, then press Re-read.";
  if (copy.pageCountMismatch) return "This scan is missing pages. Rescan the copy, then reject this one.";
  for (const f of copy.result.fields) {
    const value = Object.hasOwn(values, f.field_id) ? values[f.field_id]! : f.value;
    const missing = missingColumns(value ?? "", fieldWidth(template, f));
    if (missing.length === 0) continue;
    const name = fieldDisplayName(template, f.field_id);
    return missing.length === 1 ? `${name}: column ${missing[0]} still needs a digit.` : `${name}: ${missing.length} columns still need a digit.`;
  }
  return null;
}

// One digit picked from a double mark: the value padded with "_" to the field's width first.
export function setDigit(value: string, width: number, column: number, digit: string): string {
  const chars = [...value];
  while (chars.length < width) chars.push("_");
  chars[column] = digit;
  return chars.join("");
}

// What the value box keeps of typed text: no blanks, at most the field's width.
export const typedValue = (text: string, width: number): string => [...text.replace(/\s+/g, "")].slice(0, width).join("");
