// ScanCopy: the console's view of one item folder, with its copy status.
import type { Bucket, DecodeResult, FolderItem } from "../native/scanning";
import type { ScanRecord } from "./scanRecord";

export type CopyStatus = "queued" | "uploading" | "uploaded" | "review" | "rejected" | "failed" | "held";

export const COPY_STATUS_LABELS: Record<CopyStatus, string> = {
  queued: "Queued",
  uploading: "Uploading",
  uploaded: "Uploaded",
  review: "Needs review",
  rejected: "Rejected",
  failed: "Upload failed",
  held: "Saved locally",
};

export type CopyRejectReason = "template_not_matched" | "unreadable" | "too_few_pages" | "rejected_by_reviewer";

export interface ScanCopy {
  itemName: string;
  dir: string;
  folder: Bucket;
  fileName: string;
  scanningWindowFormat: string;
  scannedAt: string;
  scannedBy: string | null;
  result: DecodeResult | null;
  pageCountMismatch: boolean;
  duplicateCount: number;
  // Filed without an answer to its duplicate check; its upload checks it first.
  duplicatesUnchecked?: boolean;
  // Copies of this station with the same values, filed but not uploaded when this one was read.
  localDuplicates?: string[];
  rejectReason?: CopyRejectReason;
  rejectDetail?: string;
  uploadError?: string;
  uploadAttempts: number;
  serverRejection?: string;
  // Why its masking cannot be built: it is held until the masking is fixed and it is read again.
  maskProblem?: string;
  // Fields a person corrected in review.
  correctedFields: string[];
  status: CopyStatus;
  uploadPercent: number;
}

// Live state of one upload as the queue reports it.
export interface UploadProgress {
  itemName: string;
  percent: number;
  // "claimed": another station is uploading the item; `error` says which.
  status: "uploading" | "done" | "returned" | "failed" | "claimed";
  error?: string;
}

const SCAN_TIME_SUFFIX = /_\d{4}-\d{2}-\d{2}T[0-9_-]+Z$/;

export const copyFileName = (itemName: string): string => itemName.replace(SCAN_TIME_SUFFIX, "") + ".pdf";

const text = (v: unknown): string | undefined => (typeof v === "string" ? v : undefined);

export function uploadAttempts(record: Pick<ScanRecord, "upload_attempts" | "error">): number {
  const n = record.upload_attempts === undefined ? NaN : Number(record.upload_attempts);
  if (record.upload_attempts !== undefined && String(record.upload_attempts).trim() !== "" && Number.isFinite(n)) return n;
  return text(record.error) ? 1 : 0;
}

// A count set later by a single-key write arrives as decimal text.
function countOf(value: unknown): number {
  const n = typeof value === "string" && value.trim() !== "" ? Number(value) : value;
  return typeof n === "number" && Number.isFinite(n) && n > 0 ? n : 0;
}

function status(folder: Bucket, record: ScanRecord): CopyStatus {
  switch (folder) {
    case "completed":
      return "uploaded";
    case "pending":
      return "review";
    case "rejected":
      return "rejected";
    default:
      return text(record.error) ? "failed" : "queued";
  }
}

// null when the record did not open or is not a JSON object: the item is then shown as unopened.
export function toScanCopy(item: FolderItem, folder: Bucket): ScanCopy | null {
  if (item.json === null) return null;
  let record: ScanRecord;
  try {
    record = JSON.parse(item.json);
  } catch {
    return null;
  }
  if (record === null || typeof record !== "object" || Array.isArray(record)) return null;
  const pageCountMismatch = record.page_count_mismatch === true;
  let rejectReason = text(record.reject_reason) as CopyRejectReason | undefined;
  if (folder === "rejected" && !rejectReason) rejectReason = pageCountMismatch ? "too_few_pages" : "rejected_by_reviewer";
  const scannedBy = text(record.scanned_by);
  return {
    itemName: item.stem,
    dir: item.dir,
    folder,
    fileName: copyFileName(item.stem),
    scanningWindowFormat: text(record.scanning_window_format) ?? "",
    scannedAt: text(record.scanned_at) ?? "",
    scannedBy: scannedBy ?? null,
    result: record.result ?? null,
    pageCountMismatch,
    duplicateCount: countOf(record.duplicate_count),
    duplicatesUnchecked: record.duplicates_unchecked === true || record.duplicates_unchecked === "true",
    localDuplicates: Array.isArray(record.local_duplicates) ? record.local_duplicates.filter((s): s is string => typeof s === "string" && s !== "") : [],
    rejectReason,
    rejectDetail: text(record.reject_detail),
    uploadError: text(record.error),
    uploadAttempts: uploadAttempts(record),
    serverRejection: text(record.server_rejection) || undefined,
    maskProblem: text(record.mask_problem) || undefined,
    correctedFields: Array.isArray(record.corrected_fields) ? record.corrected_fields.filter((f): f is string => typeof f === "string") : [],
    status: status(folder, record),
    uploadPercent: 0,
  };
}

// Accepting a copy whose late check found duplicates is the person's answer to that check: its
// upload must not check again and send it straight back. An unchecked copy held for another reason
// still gets its check.
export const acceptSettlesDuplicateCheck = (copy: Pick<ScanCopy, "duplicatesUnchecked" | "duplicateCount">): boolean =>
  !!copy.duplicatesUnchecked && copy.duplicateCount > 0;

// Copies of this exam session that this user may see: the others' copies in a shared output
// folder are not listed, copies without an owner are listed for everyone.
export const belongsTo = (copy: ScanCopy, formatUuid: string, username: string): boolean =>
  copy.scanningWindowFormat === formatUuid && (!copy.scannedBy || copy.scannedBy === username);

export const newestFirst = (copies: ScanCopy[]): ScanCopy[] =>
  [...copies].sort((a, b) => (a.scannedAt < b.scannedAt ? 1 : a.scannedAt > b.scannedAt ? -1 : 0));

// Live upload state laid over a stored queue copy.
export function liveCopy(c: ScanCopy, p: UploadProgress | undefined, online: boolean): ScanCopy {
  if (c.folder !== "queue") return c;
  if (p?.status === "uploading") return { ...c, status: "uploading", uploadPercent: p.percent };
  if (p?.status === "failed") return { ...c, status: "failed", uploadError: p.error };
  if (c.status === "queued" && !online) return { ...c, status: "held" };
  return c;
}

export interface ReadingSession {
  startedAt: number;
  reads: { itemName: string; at: number; durationMs: number }[];
}

export function sessionCopies(copies: ScanCopy[], session: ReadingSession | null): ScanCopy[] {
  if (!session) return [];
  const from = session.startedAt - 1000;
  return copies.filter((c) => {
    const at = Date.parse(c.scannedAt);
    return Number.isFinite(at) && at >= from;
  });
}
