// The scan history as a CSV file: every text cell guarded against formulas and quoted, the file
// name built from the exam session, and the chosen save path given its extension.
import { fieldValue, statusLabel } from "./copyValues";
import { alignmentPercent, copyStatusText, fieldDisplayName } from "./review";
import type { SessionTemplate } from "@/service/records";
import type { ScanCopy } from "./scanCopy";

const FORMULA_START = /^[=+\-@\t\r]/;
const NEEDS_QUOTES = /[",\r\n]/;

// A spreadsheet runs a cell that starts like a formula; file names, values, field names and the
// service's refusal texts all reach these cells, so every text cell is guarded, the header too.
export function csvCell(value: string | number | null | undefined): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "number") return Number.isFinite(value) ? String(value) : "";
  let text = FORMULA_START.test(value) ? `'${value}` : value;
  if (NEEDS_QUOTES.test(text)) text = `"${text.replace(/"/g, '""')}"`;
  return text;
}

const two = (n: number) => String(n).padStart(2, "0");

// Local "YYYY-MM-DD HH:MM:SS"; empty for a time that does not parse.
export function csvTime(iso: string): string {
  const t = Date.parse(iso);
  if (!Number.isFinite(t)) return "";
  const d = new Date(t);
  return `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())} ${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export function exportHistoryCsv(template: SessionTemplate | null | undefined, copies: readonly ScanCopy[]): string {
  const fields = template?.fields ?? [];
  const header = ["Time", "File", ...fields.map((f) => fieldDisplayName(template, f.id)), "Alignment %", "Status", "What happened"];
  const lines = [header.map(csvCell).join(",")];
  for (const c of copies) {
    const cells: (string | number | null)[] = [
      csvTime(c.scannedAt),
      c.fileName,
      ...fields.map((f) => fieldValue(c, f.id)),
      alignmentPercent(c),
      statusLabel(c),
      copyStatusText(template, c),
    ];
    lines.push(cells.map(csvCell).join(","));
  }
  return lines.join("\r\n");
}

export const localDate = (d: Date): string => `${d.getFullYear()}-${two(d.getMonth() + 1)}-${two(d.getDate())}`;

export function exportFileName(formatShortName: string, today: Date): string {
  const segment = formatShortName.replace(/[^A-Za-z0-9_-]+/g, "-").replace(/^-+|-+$/g, "") || "paper";
  return `scan-history-${segment}-${localDate(today)}.csv`;
}

// Some desktops' save dialogs return the typed name as is; the export writer takes only .csv and
// .txt, so a name without either gets ".csv" instead of a refusal the user cannot understand.
export function csvSavePath(chosen: string): string {
  const name = chosen.split(/[\\/]/).pop() ?? "";
  return /\.(csv|txt)$/i.test(name) ? chosen : `${chosen}.csv`;
}

export const CSV_BOM = "\uFEFF";

export const savedText = (n: number) => (n === 1 ? `Saved ${n} copy to CSV` : `Saved ${n} copies to CSV`);
export const SAVE_FAILED_TEXT = "Couldn't save the file. Pick another folder and try again.";
