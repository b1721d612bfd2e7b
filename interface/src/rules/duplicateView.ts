// The duplicate comparison: when the copy may be accepted by itself, the banner and match texts,
// the Edit IDs form's checks and the zoom steps.
import type { TemplateField } from "@/service/records";

export interface UploadedCopyRow {
  uuid: string;
  full_copy_name?: string | null;
  scanned_by?: { user_display_name?: string | null; code?: string | null; department_label?: string | null } | null;
  scanned_at?: string | null;
  created_at?: string | null;
  [key: string]: unknown;
}

export interface AutoAcceptInput {
  // The values the answer is for, and the copy's values now (JSON texts of {field id: value}).
  answeredFor: string | null;
  currentValues: string;
  succeeded: boolean;
  fetching: boolean;
  placeholder: boolean;
  // The answer arrived while this comparison was shown (not a cached one from earlier).
  fetchedWhileShown: boolean;
  rows: number;
  online: boolean;
  duplicateOnly: boolean;
  actionRunning: boolean;
  alreadyTried: boolean;
}

// A copy leaves review without anyone looking only on a fresh, successful answer for the values it
// has now: a cached, stale or placeholder empty answer would send a real duplicate for evaluation.
export const mayAutoAccept = (a: AutoAcceptInput): boolean =>
  a.succeeded &&
  !a.fetching &&
  !a.placeholder &&
  a.fetchedWhileShown &&
  a.answeredFor === a.currentValues &&
  a.rows === 0 &&
  a.online &&
  a.duplicateOnly &&
  !a.actionRunning &&
  !a.alreadyTried;

export function relativeTime(iso: string | null | undefined, now: number, locale?: string): string | null {
  if (!iso) return null;
  const t = Date.parse(iso);
  if (!Number.isFinite(t)) return null;
  const s = Math.round((t - now) / 1000);
  const a = Math.abs(s);
  // Rounded half away from zero, so 90 s ago reads "2 minutes ago" as 90 s ahead reads "in 2 minutes".
  const r = (unit: number) => Math.sign(s) * Math.round(a / unit) || 0;
  const f = new Intl.RelativeTimeFormat(locale, { numeric: "auto" });
  if (a < 60) return f.format(s, "second");
  if (a < 3600) return f.format(r(60), "minute");
  if (a < 86400) return f.format(r(3600), "hour");
  return f.format(r(86400), "day");
}

export function duplicateBanner(rows: number, duplicateCount: number, settled: boolean, shownCreatedAgo: string | null) {
  if (settled && rows === 0) {
    return { kind: "success" as const, text: "No uploaded copy has these IDs any more. Accept this scan (it moves to the Upload queue), or discard it." };
  }
  const b = Math.max(rows, duplicateCount);
  return {
    kind: "warning" as const,
    text:
      b > 1
        ? `${b} uploaded copies share these IDs. Compare them with this scan before deciding; nothing was sent yet.`
        : shownCreatedAgo
          ? `Same IDs as a copy uploaded ${shownCreatedAgo}. Nothing was sent yet.`
          : "Same IDs as a copy uploaded. Nothing was sent yet.",
  };
}

export function scannedByText(row: UploadedCopyRow): string {
  const by = row.scanned_by;
  if (!by?.user_display_name) return "—";
  return [by.user_display_name, by.code, by.department_label].filter((p) => !!p).join(" · ");
}

// The shown match's file name; while the comparison is asking again the old name may be stale.
export function matchTitle(row: Pick<UploadedCopyRow, "full_copy_name">, lookingUp: boolean): string {
  return row.full_copy_name || (lookingUp ? "Looking it up…" : "Uploaded copy");
}

// Who scanned this computer's copy; a copy without an owner says so.
export const copyScannedBy = (scannedBy: string | null | undefined): string => scannedBy || "—";

// A Full or Masked button pressed again after its download failed asks again.
export const copyButtonPress = (shown: string | null, pressed: string, failed: boolean): "retry" | "show" =>
  shown === pressed && failed ? "retry" : "show";

export function matchLine(index: number, total: number, row: UploadedCopyRow, ago: string | null): string {
  const extra = [row.scanned_by?.user_display_name, ago].filter((p) => !!p).join(" · ");
  return `Uploaded copy ${index + 1} of ${total}${extra ? ` · ${extra}` : ""}`;
}

// The characters a field takes: its own single-character labels when it has them (an answer grid
// labelled A-D), else digits.
export function fieldAlphabet(field: Pick<TemplateField, "labels">): string[] | null {
  const labels = field.labels;
  return Array.isArray(labels) && labels.length > 0 && labels.every((l) => typeof l === "string" && l.length === 1) ? labels : null;
}

export function checkFieldValue(field: Pick<TemplateField, "columns" | "labels">, value: string): string | null {
  if (!value) return "Enter a value.";
  const columns = typeof field.columns === "number" ? field.columns : value.length;
  const alphabet = fieldAlphabet(field);
  const ok = value.length === columns && [...value].every((ch) => (alphabet ? alphabet.includes(ch) : /[0-9]/.test(ch)));
  if (ok) return null;
  return alphabet && alphabet.some((l) => !/[0-9]/.test(l))
    ? `Must be exactly ${columns} of ${alphabet.join(", ")}.`
    : `Must be exactly ${columns} digits.`;
}

export function changedValues(initial: Record<string, string>, edited: Record<string, string>): Record<string, string> {
  const out: Record<string, string> = {};
  for (const [k, v] of Object.entries(edited)) if ((initial[k] ?? "") !== v) out[k] = v;
  return out;
}

// The group table's dialog starts from the row's stored values, kept under "parsed_<label>".
export function rowValues(row: UploadedCopyRow, fields: readonly TemplateField[]): Record<string, string> {
  const out: Record<string, string> = {};
  for (const f of fields) {
    const v = f.system_label ? row[`parsed_${f.system_label}`] : undefined;
    out[f.id] = v === null || v === undefined ? "" : String(v);
  }
  return out;
}

export const zoomStep = (zoom: number, delta: number, min: number, max: number) =>
  Math.min(max, Math.max(min, Math.round((zoom + delta) * 100) / 100));
