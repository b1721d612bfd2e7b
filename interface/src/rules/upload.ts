// The upload queue's plain rules: where an item folder sits, the progress scale, the sheet request
// key and which queue items a drain takes.
import type { BucketRef } from "../native/scanning";

export const MAX_ACTIVE_UPLOADS = 3;
// A service call of a job that never answers would hold one of the three slots for good.
export const SERVICE_CALL_LIMIT_MS = 60000;
export const DUPLICATE_FOUND = "Same IDs as a copy already uploaded";
export const USER_CHANGED = "upload stopped: another user signed in";

// The last component of a path written with either separator.
export const baseName = (path: string): string => {
  const trimmed = path.replace(/[/\\]+$/, "");
  return trimmed.slice(Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\")) + 1);
};

const parentOf = (path: string): string => {
  const trimmed = path.replace(/[/\\]+$/, "");
  const cut = Math.max(trimmed.lastIndexOf("/"), trimmed.lastIndexOf("\\"));
  if (cut < 0) return "";
  return cut === 0 ? trimmed.slice(0, 1) : trimmed.slice(0, cut);
};

// An item folder sits at <output>/<bucket>/<window>/<format>/<item name>: the moves take those parts.
export function itemLocation(dir: string): BucketRef & { itemName: string } {
  const formatDir = parentOf(dir);
  const windowDir = parentOf(formatDir);
  const bucketDir = parentOf(windowDir);
  return {
    itemName: baseName(dir),
    formatShortName: baseName(formatDir),
    windowShortName: baseName(windowDir),
    outputFolder: parentOf(bucketDir),
  };
}

// Progress of one item: the masked PDF fills 0-45, the full PDF 45-90.
export const maskedPercent = (p: number) => Math.round(p * 0.45);
export const fullPercent = (p: number) => 45 + Math.round(p * 0.45);

// The key under which the service keeps the answer to one sheet creation: named by the full
// PDF's upload identifier, with a fresh part for each new request (a resend after a refusal is a
// new request, a retry after a lost reply is not).
export const sheetRequestKey = (fullPdf: string, nonce: string): string => `sheet-${fullPdf}-${nonce}`;

// Items a drain uploads for `username`: its own, unowned ones, and any whose record is not JSON
// (so its failure is recorded where someone sees it). Oldest scan first. A record that did not open
// at all is left where it is: nothing could be uploaded or recorded, and the console shows it.
export function drainOrder<T extends { json: string | null }>(items: readonly T[], username: string): T[] {
  const picked: { item: T; at: string }[] = [];
  for (const item of items) {
    if (item.json === null) continue;
    let record: unknown;
    try {
      record = JSON.parse(item.json);
    } catch {
      picked.push({ item, at: "" });
      continue;
    }
    const r = (record ?? {}) as { scanned_by?: unknown; scanned_at?: unknown };
    const by = typeof r.scanned_by === "string" ? r.scanned_by : "";
    if (by === "" || by === username) picked.push({ item, at: typeof r.scanned_at === "string" ? r.scanned_at : "" });
  }
  return picked.sort((a, b) => (a.at < b.at ? -1 : a.at > b.at ? 1 : 0)).map((p) => p.item);
}
