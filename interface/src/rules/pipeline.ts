// The pipeline strip: its stages, their counts, the stage of each copy and the moving tokens.
import type { ReadingSession, ScanCopy } from "./scanCopy";

export type StageId = "inbox" | "reading" | "queue" | "uploading" | "done" | "review" | "rejected" | "failed";

export interface Stage {
  id: StageId;
  step: number | null;
  title: string;
  caption: string;
  row: "top" | "bottom";
}

export const STAGES: Stage[] = [
  { id: "inbox", step: 1, title: "In folder", caption: "Waiting to be read", row: "top" },
  { id: "reading", step: 2, title: "Reading", caption: "Finding marks & bubbles", row: "top" },
  { id: "queue", step: 3, title: "Upload queue", caption: "Read OK, waiting to send", row: "top" },
  { id: "uploading", step: 4, title: "Uploading", caption: "Sending to Brevana", row: "top" },
  { id: "done", step: 5, title: "Uploaded", caption: "Saved in Brevana", row: "top" },
  { id: "review", step: null, title: "Needs review", caption: "You fix it, then it uploads", row: "bottom" },
  { id: "rejected", step: null, title: "Rejected", caption: "Not a valid answer sheet", row: "bottom" },
  { id: "failed", step: null, title: "Upload failed", caption: "Retries automatically", row: "bottom" },
];

export function copyStage(copy: Pick<ScanCopy, "status">): StageId {
  switch (copy.status) {
    case "uploading":
      return "uploading";
    case "uploaded":
      return "done";
    case "review":
    case "rejected":
    case "failed":
      return copy.status;
    default:
      return "queue";
  }
}

export interface PipelineInput {
  inFolder: number;
  reading: boolean;
  copies: readonly ScanCopy[];
  // The feed's own counts: the strip and the feed show one number for each.
  feed: { review: number; rejected: number };
  uploadedCount: number | undefined;
}

export function stageCounts(p: PipelineInput): Record<StageId, number> {
  const count = (pred: (c: ScanCopy) => boolean) => p.copies.filter(pred).length;
  return {
    inbox: Math.max(0, p.reading ? p.inFolder - 1 : p.inFolder),
    reading: p.reading ? 1 : 0,
    queue: count((c) => c.status === "queued" || c.status === "held"),
    uploading: count((c) => c.status === "uploading"),
    done: p.uploadedCount ?? count((c) => c.status === "uploaded"),
    review: p.feed.review,
    rejected: p.feed.rejected,
    failed: count((c) => c.status === "failed"),
  };
}

// "#" and the last four digits of the name's last run of digits, else its first five characters.
export function tokenLabel(fileName: string): string {
  const base = fileName.replace(/\.pdf$/i, "");
  const runs = base.match(/\d+/g);
  const last = runs?.[runs.length - 1];
  return last ? `#${last.slice(-4)}` : base.slice(0, 5);
}

export interface Token {
  key: string;
  label: string;
  // Just read: it moves in from "Reading".
  entering: boolean;
}

export const TOKENS_PER_STAGE = 6;
const UPLOADED_SHOWN_MS = 5000;
const ENTERING_MS = 4000;

export interface TokenInput {
  now: number;
  inbox: number;
  readingFile: string | null;
  copies: readonly ScanCopy[];
  session: ReadingSession | null;
  // When this page first saw the copy uploaded (unknown: long ago).
  uploadedAt(itemName: string): number | undefined;
}

// Whether two sets of tokens show the same: the strip is drawn again only when they differ.
export function sameTokens(a: Partial<Record<StageId, Token[]>>, b: Partial<Record<StageId, Token[]>>): boolean {
  const ids = Object.keys(a) as StageId[];
  if (ids.length !== Object.keys(b).length) return false;
  return ids.every((id) => {
    const x = a[id]!;
    const y = b[id];
    return !!y && x.length === y.length && x.every((t, i) => t.key === y[i]!.key && t.label === y[i]!.label && t.entering === y[i]!.entering);
  });
}

export function stageTokens(t: TokenInput): Partial<Record<StageId, Token[]>> {
  const out: Partial<Record<StageId, Token[]>> = {};
  const add = (stage: StageId, token: Token) => (out[stage] ??= []).push(token);
  for (let i = 0; i < Math.min(3, t.inbox); i++) add("inbox", { key: `pdf-${i}`, label: "PDF", entering: false });
  if (t.readingFile) add("reading", { key: `reading-${t.readingFile}`, label: tokenLabel(t.readingFile.split(/[\\/]/).pop() ?? ""), entering: false });
  // The list is newest first; tokens run oldest to newest.
  for (const c of [...t.copies].reverse()) {
    const stage = copyStage(c);
    const scanned = Date.parse(c.scannedAt);
    if (stage === "done") {
      const seen = t.uploadedAt(c.itemName);
      if (seen === undefined || t.now - seen > UPLOADED_SHOWN_MS) continue;
    }
    if (stage === "rejected" && (!t.session || !(scanned >= t.session.startedAt - 1000))) continue;
    add(stage, { key: c.itemName, label: tokenLabel(c.fileName), entering: Number.isFinite(scanned) && t.now - scanned < ENTERING_MS });
  }
  for (const id of Object.keys(out) as StageId[]) out[id] = out[id]!.slice(-TOKENS_PER_STAGE);
  return out;
}

export type StageAction =
  | { kind: "none" }
  | { kind: "uploads" }
  | { kind: "uncategorized"; filter: "review" | "rejected" }
  | { kind: "drawer"; itemName?: string };

// What a click on a stage does: change the rail selection where it can, else open the review drawer.
// "Needs review" and "Rejected" show their (maybe empty) list whenever there is an exam session.
export function stageClick(id: StageId, counts: Record<StageId, number>, s: { online: boolean; hasExamSession: boolean; copies: readonly ScanCopy[] }): StageAction {
  const n = counts[id];
  switch (id) {
    case "done":
      return s.online ? { kind: "uploads" } : n > 0 ? { kind: "drawer" } : { kind: "none" };
    case "review":
    case "rejected":
      return s.hasExamSession ? { kind: "uncategorized", filter: id } : n > 0 ? { kind: "drawer" } : { kind: "none" };
    case "failed": {
      if (n === 0) return { kind: "none" };
      const oldest = s.copies.filter((c) => c.status === "failed").sort((a, b) => (a.scannedAt < b.scannedAt ? -1 : a.scannedAt > b.scannedAt ? 1 : 0))[0];
      return { kind: "drawer", itemName: oldest?.itemName };
    }
    default:
      return { kind: "none" };
  }
}
