// The record filed with every scanned PDF, its masking plan, and the bucket a read copy goes to.
import type { DecodeResult, FilingDecision, MaskQueueArgs } from "../native/scanning";
import type { SessionTemplate } from "@/service/records";
import type { RejectReason } from "./readError";

export interface BCopyMaskConfig {
  pages_to_mask: number;
  mask_position: "top" | "bottom";
  pages_per_b_copy: number;
}

export interface MaskConfig {
  pages_to_mask: number;
  total_sheets: number | null;
  b_copy: BCopyMaskConfig | null;
}

export interface ScanRecord {
  scanning_window_format: string;
  scanned_at: string;
  scanned_by: string;
  result: DecodeResult | null;
  mask_config: MaskConfig;
  page_count_mismatch?: boolean;
  duplicate_count?: number | string;
  // Set when the copy was filed without an answer to its duplicate check (offline, or the check
  // failed): the check is made again before the copy is uploaded.
  duplicates_unchecked?: boolean | string;
  // This station's copies with the same values, filed but not uploaded when this one was read.
  local_duplicates?: string[];
  // Why the copy's masking could not be built: it is held in review and never uploaded as masked.
  mask_problem?: string;
  reject_reason?: RejectReason;
  reject_detail?: string;
  read_error?: string;
  masked_copy_uuid?: string;
  full_copy_uuid?: string;
  sheet_uuid?: string;
  sheet_request_key?: string;
  server_rejection?: string;
  // Fields whose value a person changed in review, so the copy is never shown as read cleanly.
  corrected_fields?: string[];
  error?: string;
  upload_attempts?: string;
}

const MAX_U32 = 0xffffffff;

// Services often send numbers as text ("2"); anything else that is not a finite number is none.
function numberOf(value: unknown): number | null {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) ? n : null;
}

const whole = (value: unknown, least: number): number | null => {
  const n = numberOf(value);
  return n !== null && Number.isInteger(n) && n >= least && n <= MAX_U32 ? n : null;
};

const absent = (value: unknown) => value === undefined || value === null;
const shown = (value: unknown) => (typeof value === "string" ? `"${value}"` : (JSON.stringify(value) ?? String(value)));

export type MaskSource = { pages_to_mask?: unknown; total_sheets?: unknown; b_copy?: unknown };
export type MaskPlan = { config: MaskConfig; problem: null } | { config: null; problem: string };

// The masking a template (or a stored plan) asks for, or what is wrong with it. A value out of
// shape is never guessed at (1.5 pages is not 1 page, "Top" is not "top", a band every 0 pages is
// no band): a copy is better held than uploaded as masked with other masking than was asked for.
export function maskPlan(source: MaskSource | null | undefined): MaskPlan {
  const problems: string[] = [];
  const leading = absent(source?.pages_to_mask) ? 1 : whole(source!.pages_to_mask, 0);
  if (leading === null) problems.push(`pages to mask is ${shown(source!.pages_to_mask)}, not a whole number of pages`);
  const total = absent(source?.total_sheets) ? null : whole(source!.total_sheets, 1);
  if (!absent(source?.total_sheets) && total === null) problems.push(`total sheets is ${shown(source!.total_sheets)}, not a whole number of pages`);
  let bCopy: BCopyMaskConfig | null = null;
  const b = source?.b_copy;
  if (!absent(b)) {
    if (typeof b !== "object" || Array.isArray(b)) {
      problems.push(`the B-copy masking is ${shown(b)}, not a set of values`);
    } else {
      const { pages_to_mask, mask_position, pages_per_b_copy } = b as Record<string, unknown>;
      const fraction = numberOf(pages_to_mask);
      const perCopy = whole(pages_per_b_copy, 1);
      if (fraction === null || fraction <= 0 || fraction > 1) problems.push(`the B-copy band is ${shown(pages_to_mask)}, not a part of the page above 0 and at most 1`);
      if (mask_position !== "top" && mask_position !== "bottom") problems.push(`the B-copy band position is ${shown(mask_position)}, not "top" or "bottom"`);
      if (perCopy === null) problems.push(`the B-copy pages per copy is ${shown(pages_per_b_copy)}, not a whole number of at least 1`);
      if (!problems.length) bCopy = { pages_to_mask: fraction!, mask_position: mask_position as "top" | "bottom", pages_per_b_copy: perCopy! };
    }
  }
  if (problems.length) return { config: null, problem: problems.join("; ") };
  return { config: { pages_to_mask: leading!, total_sheets: total, b_copy: bCopy }, problem: null };
}

// What is filed as a copy's masking: the plan, or, when it cannot be built, the template's own
// values as they came, so the record shows what was asked for.
export type FiledMasking = { mask_config: MaskConfig; mask_problem?: string };
export function filedMasking(template: MaskSource): FiledMasking {
  const plan = maskPlan(template);
  if (plan.problem === null) return { mask_config: plan.config };
  const asGiven = (v: unknown) => (v === undefined ? null : v) as never;
  return {
    mask_config: { pages_to_mask: asGiven(template.pages_to_mask), total_sheets: asGiven(template.total_sheets), b_copy: asGiven(template.b_copy) },
    mask_problem: plan.problem,
  };
}

// The masking command's arguments from a stored plan, or what keeps the copy from being masked.
export function maskQueueArguments(config: MaskSource | null | undefined): { args: MaskQueueArgs } | { problem: string } {
  const plan = maskPlan(config);
  if (plan.problem !== null) return { problem: plan.problem };
  const { pages_to_mask, total_sheets, b_copy } = plan.config;
  return {
    args: {
      pagesToMask: Math.max(1, pages_to_mask),
      totalSheets: total_sheets,
      bCopy: b_copy && { pagesToMask: b_copy.pages_to_mask, maskPosition: b_copy.mask_position, pagesPerBCopy: b_copy.pages_per_b_copy },
    },
  };
}

export const maskProblemText = (problem: string) => `Masking can't be built: ${problem}`;

export interface FilingContext {
  formatUuid: string;
  scannedAt: string;
  username: string;
  masking: FiledMasking;
}

// What the duplicate check of a fresh reading found: the service's answer and this station's own
// copies together.
export interface DuplicateFinding {
  // Uploaded copies with the same values: the service's count or, without its answer, this
  // station's uploaded copies.
  count: number;
  // The service gave no answer: its check is made again before the upload.
  unchecked: boolean;
  // This station's copies with the same values that are filed but not uploaded (item names).
  local: string[];
}

// `duplicates.unchecked`: the service gave no answer; the copy is filed with what this station
// knows and checked again before its upload.
export function readCopyRecord(c: FilingContext, result: DecodeResult, pageCountMismatch: boolean, duplicates: DuplicateFinding): ScanRecord {
  const record: ScanRecord = {
    scanning_window_format: c.formatUuid,
    scanned_at: c.scannedAt,
    scanned_by: c.username,
    result,
    mask_config: c.masking.mask_config,
    page_count_mismatch: pageCountMismatch,
    duplicate_count: duplicates.count,
  };
  if (duplicates.unchecked) record.duplicates_unchecked = true;
  if (duplicates.local.length) record.local_duplicates = duplicates.local;
  if (c.masking.mask_problem !== undefined) record.mask_problem = c.masking.mask_problem;
  return record;
}

export function unreadCopyRecord(c: FilingContext, reason: RejectReason, detail: string | undefined, readError: string): ScanRecord {
  const record: ScanRecord = {
    scanning_window_format: c.formatUuid,
    scanned_at: c.scannedAt,
    scanned_by: c.username,
    result: null,
    mask_config: c.masking.mask_config,
    reject_reason: reason,
  };
  if (detail !== undefined) record.reject_detail = detail;
  record.read_error = readError;
  return record;
}

export const pageCountShort = (template: SessionTemplate, pageCount: number): boolean => {
  const total = whole(template.total_sheets, 1);
  return total !== null && pageCount < total;
};

// A copy the service could not check is filed like one without duplicates (a copy read offline is
// saved locally and uploads by itself; the upload checks it first), unless this station holds one
// like it. A copy whose masking cannot be built is held for review too: it must not go up as masked.
export function readCopyDecision(result: DecodeResult, pageCountMismatch: boolean, duplicates: DuplicateFinding, maskProblem?: string): FilingDecision {
  const flagged = result.fields.some((f) => f.flagged);
  const duplicate = duplicates.count > 0 || duplicates.local.length > 0;
  return flagged || pageCountMismatch || duplicate || maskProblem !== undefined ? "pending" : "queue";
}

// Whether an upload must ask for duplicates before it sends anything.
export function duplicateCheckDue(record: Partial<Pick<ScanRecord, "duplicates_unchecked" | "result" | "scanning_window_format">>): boolean {
  const flag = record.duplicates_unchecked;
  return (flag === true || flag === "true") && !!record.result && !!record.scanning_window_format;
}

export const parsedFields = (result: DecodeResult): Record<string, string> =>
  Object.fromEntries(result.fields.map((f) => [f.field_id, f.value]));

// The fields whose value the edit changes, added to those corrected before.
export function correctedFields(result: DecodeResult, values: Record<string, string>, before: readonly string[] = []): string[] {
  const changed = result.fields
    .filter((f) => Object.hasOwn(values, f.field_id) && values[f.field_id] !== f.value)
    .map((f) => f.field_id);
  return [...new Set([...before, ...changed])];
}

export function withEditedValues(result: DecodeResult, values: Record<string, string>): DecodeResult {
  return {
    ...result,
    fields: result.fields.map((f) => {
      const edited = Object.hasOwn(values, f.field_id) ? values[f.field_id] : undefined;
      return edited === undefined ? f : { ...f, value: edited };
    }),
  };
}
