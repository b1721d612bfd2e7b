// Which copy the review shows: the one named, else the oldest that needs a person; and what a
// copy that only matches uploaded copies is, which opens the comparison instead.
import type { CopyStatus, ScanCopy } from "./scanCopy";

export const isDuplicateOnly = (copy: ScanCopy): boolean =>
  copy.status === "review" &&
  copy.duplicateCount > 0 &&
  !copy.localDuplicates?.length &&
  !copy.serverRejection &&
  !copy.maskProblem &&
  !copy.pageCountMismatch &&
  !(copy.result?.fields.some((f) => f.flagged) ?? false);

const oldest = (copies: ScanCopy[], status: CopyStatus): ScanCopy | undefined =>
  copies
    .filter((c) => c.status === status)
    .sort((a, b) => (a.scannedAt < b.scannedAt ? -1 : a.scannedAt > b.scannedAt ? 1 : 0))[0];

export function pickTarget(copies: ScanCopy[], itemName: string | undefined): ScanCopy | null {
  if (itemName) return copies.find((c) => c.itemName === itemName) ?? null;
  return oldest(copies, "review") ?? oldest(copies, "failed") ?? oldest(copies, "rejected") ?? null;
}

export const STATUS_TITLES: Record<CopyStatus, string> = {
  review: "Needs review",
  rejected: "Rejected",
  failed: "Upload failed",
  queued: "Waiting to upload",
  held: "Waiting for connection",
  uploading: "Uploading",
  uploaded: "Uploaded",
};
