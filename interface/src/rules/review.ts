// How a copy is explained to the person reviewing it: field names, column problems, the check
// list and the one-line "What happened" text.
import type { FieldResult } from "../native/scanning";
import { systemLabelText } from "../service/records";
import type { SessionTemplate, TemplateField } from "@/service/records";
import { COPY_STATUS_LABELS, copyFileName, type ScanCopy } from "./scanCopy";
import { maskProblemText } from "./scanRecord";

export const BLANK_BELOW = 0.35;
export const DOUBLE_WITHIN = 0.15;
export const ALIGNMENT_OK_PERCENT = 75;
export const ATTEMPTS_SHOWN = 3;

export const templateField = (template: SessionTemplate | null | undefined, fieldId: string): TemplateField | undefined =>
  template?.fields?.find((f) => f.id === fieldId);

export function fieldDisplayName(template: SessionTemplate | null | undefined, fieldId: string): string {
  const fields = template?.fields ?? [];
  const index = fields.findIndex((f) => f.id === fieldId);
  if (index < 0) return fieldId;
  return systemLabelText(fields[index]!.system_label) ?? `Field ${index + 1}`;
}

export const valueDisplay = (value: string | null | undefined): string => (value ? value : "—");

// A value cut into runs, each marked when it is unread digits ("_"); rendered as text spans.
export function digitRuns(value: string): { text: string; unread: boolean }[] {
  return (value.match(/_+|[^_]+/g) ?? []).map((text) => ({ text, unread: text.startsWith("_") }));
}

export function rowLabel(field: TemplateField | undefined, row: number): string {
  const label = Array.isArray(field?.labels) ? field!.labels![row] : undefined;
  return typeof label === "string" ? label : String(row);
}

export type ColumnProblem =
  | { kind: "blank"; column: number }
  | { kind: "double"; column: number; candidates: { row: number; label: string }[] };

const fill = (f: number | null | undefined) => (typeof f === "number" && Number.isFinite(f) ? f : 0);

export function columnProblems(template: SessionTemplate | null | undefined, field: FieldResult): ColumnProblem[] {
  const tf = templateField(template, field.field_id);
  const problems: ColumnProblem[] = [];
  field.columns.forEach((col, index) => {
    const column = typeof col.column === "number" ? col.column : index;
    const sorted = [...col.bubbles].sort((a, b) => fill(b.fill_ratio) - fill(a.fill_ratio));
    const best = sorted[0];
    if (!best || fill(best.fill_ratio) < BLANK_BELOW) {
      problems.push({ kind: "blank", column });
      return;
    }
    const top = fill(best.fill_ratio);
    const candidates = sorted.filter((b) => top - fill(b.fill_ratio) < DOUBLE_WITHIN);
    if (candidates.length > 1) {
      problems.push({
        kind: "double",
        column,
        candidates: candidates.sort((a, b) => a.row - b.row).map((b) => ({ row: b.row, label: rowLabel(tf, b.row) })),
      });
    }
  });
  return problems;
}

// Problems are shown for flagged fields only.
export const fieldProblems = (template: SessionTemplate | null | undefined, field: FieldResult): ColumnProblem[] =>
  field.flagged ? columnProblems(template, field) : [];

export const joinLabels = (p: Extract<ColumnProblem, { kind: "double" }>) => p.candidates.map((c) => c.label).join(" and ");

export function problemText(name: string, p: ColumnProblem): string {
  return p.kind === "double"
    ? `Two bubbles filled in ${name}, column ${p.column + 1}`
    : `Nothing marked in ${name}, column ${p.column + 1}`;
}

export function reviewReason(template: SessionTemplate | null | undefined, copy: ScanCopy): string {
  if (copy.maskProblem) return maskProblemText(copy.maskProblem);
  if (copy.serverRejection) return `Brevana refused it: ${copy.serverRejection}`;
  if (copy.pageCountMismatch) return "Fewer pages than this paper should have";
  const flagged = copy.result?.fields.find((f) => f.flagged);
  if (flagged) {
    const name = fieldDisplayName(template, flagged.field_id);
    const first = columnProblems(template, flagged)[0];
    return first ? problemText(name, first) : `${name} was hard to read`;
  }
  if (copy.duplicateCount > 0) return "Same IDs as a copy already uploaded";
  if (copy.localDuplicates?.length) return "Same IDs as another copy scanned here";
  return "Held for a quick check";
}

export function rejectedReason(copy: Pick<ScanCopy, "rejectReason" | "rejectDetail" | "duplicateCount" | "localDuplicates">): string {
  switch (copy.rejectReason) {
    case "template_not_matched":
      return copy.rejectDetail ? `Template not matched: ${copy.rejectDetail}` : "Template not matched";
    case "too_few_pages":
      return "Fewer pages than this paper should have";
    case "unreadable":
      return copy.rejectDetail || "This PDF could not be read";
    default:
      if (copy.duplicateCount > 0) return "Discarded as a duplicate of an uploaded copy";
      return copy.localDuplicates?.length ? "Discarded as a duplicate of a copy scanned here" : "Rejected during review";
  }
}

// A person's correction is the copy's story from then on: it was not read cleanly.
const readHow = (copy: Pick<ScanCopy, "correctedFields">): string =>
  copy.correctedFields.length > 0 ? "Corrected in review" : "Read cleanly";

export interface Notice {
  title: string;
  description: string;
}

const NOT_READ: ReadonlySet<string> = new Set(["template_not_matched", "unreadable", "too_few_pages"]);

// What the detail pane says of a rejected copy: rescanning helps only a copy that was not read.
export function rejectedNotice(copy: Pick<ScanCopy, "rejectReason" | "rejectDetail" | "duplicateCount" | "localDuplicates">): Notice {
  if (copy.rejectReason && NOT_READ.has(copy.rejectReason)) {
    return { title: "Rejected — not read", description: `${rejectedReason(copy)}. Rescan the page straight, or check the template.` };
  }
  return copy.duplicateCount > 0
    ? { title: "Discarded as a duplicate", description: "A copy with the same IDs was already uploaded. This one will not be uploaded." }
    : { title: "Rejected during review", description: "A person rejected this copy. It will not be uploaded." };
}

// What the detail pane says of a copy on its way up or uploaded; null when it was read cleanly.
export function reviewedNotice(template: SessionTemplate | null | undefined, copy: ScanCopy): Notice | null {
  if (copy.correctedFields.length > 0) {
    const names = copy.correctedFields.map((id) => fieldDisplayName(template, id)).join(", ");
    return { title: "Corrected in review", description: `A person corrected ${names}.` };
  }
  const reviewed =
    copy.pageCountMismatch || copy.duplicateCount > 0 || !!copy.localDuplicates?.length || (copy.result?.fields.some((f) => f.flagged) ?? false);
  return reviewed ? { title: "Accepted in review", description: "A person checked this copy and let it through as read." } : null;
}

export function copyStatusText(template: SessionTemplate | null | undefined, copy: ScanCopy): string {
  const how = readHow(copy);
  switch (copy.status) {
    case "review":
      return reviewReason(template, copy);
    case "rejected":
      return rejectedReason(copy);
    case "uploading":
      return "Uploading";
    case "uploaded":
      return copy.uploadAttempts > 0 ? `${how} · uploaded after a retry` : `${how} · uploaded`;
    case "held":
      return `${how} · waiting for connection`;
    case "failed":
      return copy.uploadAttempts >= ATTEMPTS_SHOWN
        ? "Upload keeps failing · retrying every 30 seconds"
        : `Upload failed · retry ${Math.min(copy.uploadAttempts, ATTEMPTS_SHOWN)} of ${ATTEMPTS_SHOWN}`;
    case "queued":
      return `${how} · in queue`;
  }
}

export const alignmentPercent = (copy: Pick<ScanCopy, "result">): number | null => {
  const c = copy.result?.alignment_confidence;
  return typeof c === "number" && Number.isFinite(c) ? Math.round(c * 100) : null;
};

export type CheckState = "ok" | "warn" | "fail" | "wait";
export interface CheckItem {
  label: string;
  value: string;
  state: CheckState;
}

// The names of this station's copies with the same values, for the review's texts.
export const localDuplicateNames = (copy: Pick<ScanCopy, "localDuplicates">): string[] => (copy.localDuplicates ?? []).map(copyFileName);

// The review's word on copies here with the same values, or null when there are none.
export function localDuplicateNotice(copy: Pick<ScanCopy, "localDuplicates">): Notice | null {
  const names = localDuplicateNames(copy);
  if (!names.length) return null;
  const which = names.length === 1 ? `${names[0]} has the same IDs and was` : `${names.join(", ")} have the same IDs and were`;
  return {
    title: "Same IDs as another copy scanned here",
    description: `${which} scanned on this computer. If they are the same paper, reject this one. If the IDs were read wrong, fix them, then accept.`,
  };
}

// What the duplicate check found: uploaded copies first, then this station's copies not uploaded
// when this one was read. A copy filed while the service could not be asked and like no copy here
// has no answer yet: its upload asks first, so "No match" would claim a check that never ran.
export function duplicateCheck(
  copy: Pick<ScanCopy, "duplicateCount" | "duplicatesUnchecked" | "localDuplicates" | "status">,
): Omit<CheckItem, "label"> & { short: string } {
  const n = copy.duplicateCount;
  if (n > 0) return { value: n === 1 ? "Matches 1 uploaded copy" : `Matches ${n} uploaded copies`, short: `Matches ${n}`, state: "warn" };
  const here = localDuplicateNames(copy);
  if (here.length === 1) return { value: `Same IDs as ${here[0]}, scanned here`, short: "Matches a copy here", state: "warn" };
  if (here.length > 1) return { value: `Same IDs as ${here.length} copies scanned here`, short: `Matches ${here.length} copies here`, state: "warn" };
  if (copy.duplicatesUnchecked) {
    return copy.status === "uploaded"
      ? { value: "Not run: Brevana could not be asked", short: "Not run", state: "warn" }
      : { value: "Not run yet · runs before upload", short: "Not run yet", state: "wait" };
  }
  return { value: "No match", short: "No match", state: "ok" };
}

export function copyChecks(template: SessionTemplate | null | undefined, copy: ScanCopy): CheckItem[] {
  const result = copy.result;
  if (!result) {
    return [
      { label: "Corner marks", value: copy.rejectDetail || "Not found", state: "fail" },
      { label: "Template match", value: "Not read", state: "fail" },
      ...(template?.fields ?? []).map((f) => ({ label: fieldDisplayName(template, f.id), value: "Not read", state: "fail" as const })),
      { label: "Duplicate check", value: "Skipped", state: "wait" },
      { label: "Upload", value: "Not sent", state: "fail" },
    ];
  }
  const found = result.fiducials.length;
  const expected = Array.isArray(template?.fiducials) ? template!.fiducials!.length : 0;
  const p = alignmentPercent(copy);
  const items: CheckItem[] = [
    { label: "Corner marks", value: `${found} of ${expected} found`, state: found >= expected ? "ok" : "warn" },
    { label: "Template match", value: `${p ?? "—"}% aligned`, state: p !== null && p >= ALIGNMENT_OK_PERCENT ? "ok" : "warn" },
  ];
  for (const f of result.fields) {
    const label = fieldDisplayName(template, f.field_id);
    if (copy.correctedFields.includes(f.field_id)) {
      items.push({ label, value: `Corrected in review · ${[...(f.value ?? "")].length} digits`, state: "ok" });
      continue;
    }
    if (!f.flagged) {
      items.push({ label, value: `Read · ${[...(f.value ?? "")].length} digits`, state: "ok" });
      continue;
    }
    const first = columnProblems(template, f)[0];
    const value = !first ? "Hard to read" : first.kind === "double" ? `2 marks in column ${first.column + 1}` : `Column ${first.column + 1} blank`;
    items.push({ label, value, state: "warn" });
  }
  const dup = duplicateCheck(copy);
  items.push({ label: "Duplicate check", value: dup.value, state: dup.state });
  items.push(
    copy.status === "review"
      ? { label: "Upload", value: "Held until fixed", state: "warn" }
      : copy.status === "rejected"
        ? { label: "Upload", value: "Not sent", state: "fail" }
        : {
            label: "Upload",
            value: COPY_STATUS_LABELS[copy.status],
            state: copy.status === "uploaded" ? "ok" : copy.status === "failed" ? "fail" : "wait",
          },
  );
  return items;
}
