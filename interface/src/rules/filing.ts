// What a filing reply means for the run: the copy this read made, or a copy that was already
// filed before and must be left where it is.
import type { Bucket, FilingDecision } from "../native/scanning";
import { slashed } from "./paths";

const BUCKETS: readonly Bucket[] = ["pending", "queue", "rejected", "completed"];

const BUCKET_LABELS: Record<Bucket, string> = {
  pending: "Needs review",
  queue: "Upload queue",
  rejected: "Rejected",
  completed: "Uploaded",
};

// The native side refuses to file a PDF whose bytes an item of the exam session already holds.
export function alreadyFiledBucket(errorText: string): Bucket | null {
  const match = /^already filed in (\w+)$/.exec(errorText);
  const bucket = match?.[1] as Bucket | undefined;
  return bucket && BUCKETS.includes(bucket) ? bucket : null;
}

// An item folder lies at <output>/<bucket>/<window>/<format>/<item>.
export function itemBucket(destDir: string): Bucket | null {
  const parts = slashed(destDir).split("/");
  const bucket = parts.at(-4) as Bucket | undefined;
  return bucket && BUCKETS.includes(bucket) ? bucket : null;
}

// Only a copy filed where this read decided is this read's copy: anything else is an item filed
// earlier, which must not be uploaded, reviewed or paused for on this read's account.
export const filedAsDecided = (destDir: string, decision: FilingDecision) => itemBucket(destDir) === decision;

export const alreadyFiledText = (fileName: string, bucket: Bucket | null) =>
  `${fileName} was not filed again: the same file is already filed${bucket ? ` under "${BUCKET_LABELS[bucket]}"` : ""}.`;

// Another station (a second console on this computer, or a computer sharing the folders) is
// filing this PDF or uploading this item: it is left to that station.
export const isLostClaim = (errorText: string) => errorText.startsWith("claimed by another station: ");
