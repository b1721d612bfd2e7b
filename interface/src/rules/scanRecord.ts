// The record filed with every scanned PDF, its masking plan, and the bucket a read copy goes to.
import type { DecodeResult, FilingDecision } from "../native/scanning";
import type { PolicyTemplate } from "./policyTemplate";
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

// Services often send decimals as text ("2") or as fractions; the masking command takes whole
// numbers only, and one odd value would make every upload of the policy fail for good.
function wholeAtLeastOne(value: unknown): number | null {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  if (typeof n !== "number" || !Number.isFinite(n)) return null;
  const whole = Math.floor(n);
  return whole >= 1 && whole <= 0xffffffff ? whole : null;
}

function fraction(value: unknown): number | null {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) ? n : null;
}

export function buildMaskConfig(template: PolicyTemplate): MaskConfig {
  const b = template.b_copy;
  let bCopy: BCopyMaskConfig | null = null;
  if (b && typeof b === "object") {
    const pagesToMask = fraction(b.pages_to_mask);
    const perCopy = wholeAtLeastOne(b.pages_per_b_copy);
    const position = b.mask_position === "top" || b.mask_position === "bottom" ? b.mask_position : null;
    if (pagesToMask !== null && perCopy !== null && position !== null) {
      bCopy = { pages_to_mask: pagesToMask, mask_position: position, pages_per_b_copy: perCopy };
    }
  }
  return {
    pages_to_mask: wholeAtLeastOne(template.pages_to_mask) ?? 1,
    total_sheets: wholeAtLeastOne(template.total_sheets),
    b_copy: bCopy,
  };
}

// The masking command's arguments from a stored plan, normalised again for records filed before.
export function maskQueueArguments(config: Partial<Record<keyof MaskConfig, unknown>> | null | undefined) {
  const plan = buildMaskConfig({
    pages_to_mask: config?.pages_to_mask,
    total_sheets: config?.total_sheets,
    b_copy: (config?.b_copy ?? null) as PolicyTemplate["b_copy"],
  });
  return {
    pagesToMask: plan.pages_to_mask,
    totalSheets: plan.total_sheets,
    bCopy: plan.b_copy && {
      pagesToMask: plan.b_copy.pages_to_mask,
      maskPosition: plan.b_copy.mask_position,
      pagesPerBCopy: plan.b_copy.pages_per_b_copy,
    },
  };
}

export interface FilingContext {
  formatUuid: string;
  scannedAt: string;
  username: string;
  maskConfig: MaskConfig;
}

// `duplicates` null: the check got no answer; the copy is filed as one without duplicates and
// checked again before its upload.
export function readCopyRecord(c: FilingContext, result: DecodeResult, pageCountMismatch: boolean, duplicates: number | null): ScanRecord {
  const record: ScanRecord = {
    scanning_window_format: c.formatUuid,
    scanned_at: c.scannedAt,
    scanned_by: c.username,
    result,
    mask_config: c.maskConfig,
    page_count_mismatch: pageCountMismatch,
    duplicate_count: duplicates ?? 0,
  };
  if (duplicates === null) record.duplicates_unchecked = true;
  return record;
}

export function unreadCopyRecord(c: FilingContext, reason: RejectReason, detail: string | undefined, readError: string): ScanRecord {
  const record: ScanRecord = {
    scanning_window_format: c.formatUuid,
    scanned_at: c.scannedAt,
    scanned_by: c.username,
    result: null,
    mask_config: c.maskConfig,
    reject_reason: reason,
  };
  if (detail !== undefined) record.reject_detail = detail;
  record.read_error = readError;
  return record;
}

export const pageCountShort = (template: PolicyTemplate, pageCount: number): boolean => {
  const total = wholeAtLeastOne(template.total_sheets);
  return total !== null && pageCount < total;
};

// `duplicates` null: the check got no answer. Such a copy is filed like one without duplicates
// (a copy read offline is saved locally and uploads by itself); the upload checks it first.
export function readCopyDecision(result: DecodeResult, pageCountMismatch: boolean, duplicates: number | null): FilingDecision {
  const flagged = result.fields.some((f) => f.flagged);
  return flagged || pageCountMismatch || (duplicates ?? 0) > 0 ? "pending" : "queue";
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
