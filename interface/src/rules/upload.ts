// The upload queue's plain rules: refusal texts, the storage headers, where an item folder sits,
// the progress scale and which queue items a drain takes.
import type { BucketRef } from "../native/scanning";

export const MAX_ACTIVE_UPLOADS = 3;
export const STALL_LIMIT_MS = 120000;
// A service call of a job that never answers would hold one of the three slots for good.
export const SERVICE_CALL_LIMIT_MS = 60000;
export const REFUSAL_STATUSES: ReadonlySet<number> = new Set([400, 409, 418, 422]);

export const NO_UPLOAD_DATA = "upload-file request returned no data";
export const NO_SHEET_DATA = "scanned-answer-sheet request returned no data";
export const DUPLICATE_FOUND = "Same IDs as a copy already uploaded";
export const USER_CHANGED = "upload stopped: another user signed in";
export const refusedWithStatus = (status: number) => `The server refused it (status ${status}).`;

// Messages of an error member: texts as they are, lists element by element, objects by key path.
function flatten(value: unknown, path: string, out: string[]): void {
  if (typeof value === "string") {
    out.push(path ? `${path}: ${value}` : value);
  } else if (Array.isArray(value)) {
    for (const v of value) flatten(v, path, out);
  } else if (value !== null && typeof value === "object") {
    for (const [key, v] of Object.entries(value)) {
      const sub = key === "non_field_errors" ? path : path ? `${path}.${key}` : key;
      flatten(v, sub, out);
    }
  }
}

// The text a refused sheet is returned to review with; null when the body says nothing usable.
export function refusalMessage(body: unknown): string | null {
  if (body === null || typeof body !== "object" || Array.isArray(body)) return null;
  const error = (body as { error?: unknown }).error;
  if (typeof error === "string") return error === "" ? null : error;
  if (error === null || typeof error !== "object" || Array.isArray(error)) return null;
  const out: string[] = [];
  flatten(error, "", out);
  return out.length ? out.join("; ") : null;
}

export const refusalText = (status: number, body: unknown): string => refusalMessage(body) ?? refusedWithStatus(status);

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

// An item folder sits at <output>/<bucket>/<window>/<format>/<stem>: the moves take those parts.
export function itemLocation(dir: string): BucketRef & { stem: string } {
  const formatDir = parentOf(dir);
  const windowDir = parentOf(formatDir);
  const bucketDir = parentOf(windowDir);
  return {
    stem: baseName(dir),
    formatShortName: baseName(formatDir),
    windowShortName: baseName(windowDir),
    outputFolder: parentOf(bucketDir),
  };
}

// Content-Disposition of a storage upload: a plain quoted name for old readers, the exact name in
// UTF-8 for the rest.
export function contentDisposition(fileName: string): string {
  const quoted = [...fileName.normalize("NFKC")]
    .map((ch) => {
      const c = ch.codePointAt(0)!;
      return c < 0x20 || c > 0x7e || ch === '"' || ch === "\\" ? "_" : ch;
    })
    .join("");
  const encoded = encodeURIComponent(fileName).replace(/['()*!]/g, (ch) => "%" + ch.charCodeAt(0).toString(16).toUpperCase());
  return `inline; filename="${quoted}"; filename*=UTF-8''${encoded}`;
}

// Progress of one item: the masked copy fills 0-45, the full copy 45-90.
export const maskedPercent = (p: number) => Math.round(p * 0.45);
export const fullPercent = (p: number) => 45 + Math.round(p * 0.45);

// The key under which the service keeps the answer to one sheet creation: named by the full
// copy's upload identifier, with a fresh part for each new request (a resend after a refusal is a
// new request, a retry after a lost reply is not).
export const sheetRequestKey = (fullCopy: string, nonce: string): string => `sheet-${fullCopy}-${nonce}`;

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

// Storage addresses are used only over TLS (plain HTTP only on this machine, for tests).
export function storageUrlAllowed(url: string): boolean {
  try {
    const u = new URL(url);
    return u.protocol === "https:" || (u.protocol === "http:" && ["127.0.0.1", "localhost", "[::1]"].includes(u.hostname));
  } catch {
    return false;
  }
}
