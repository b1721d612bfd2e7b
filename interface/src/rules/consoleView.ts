// The scanning page's texts and choices: start blockers, banners, the rail's chips, the feed's
// source and texts, the readiness list and the detail caption.
import { fieldDisplayName, reviewReason } from "./review";
import type { PauseReason } from "./consoleState";
import type { Notice } from "./notice";
import type { ExamSession, SessionTemplate } from "@/service/records";
import type { ScanCopy } from "./scanCopy";

export const sessionLabel = (s: ExamSession) => `${s.format_policy?.name ?? ""} — ${s.scanning_window?.short_name ?? ""}`;

export function startBlocker(s: { hasExamSession: boolean; foldersConfigured: boolean; hasPin: boolean }): string | null {
  if (!s.hasExamSession) return "Select an exam session first";
  if (!s.foldersConfigured) return "Set your scan folders first";
  if (!s.hasPin) return "Set your unlock PIN first";
  return null;
}

export type Banner =
  | { kind: "error"; title: string; text?: string }
  | { kind: "review"; title: string; text: string; copy: ScanCopy }
  | { kind: "offline"; title: string; text: string }
  | { kind: "unopened"; title: string; text: string }
  | { kind: "strays"; title: string; text: string }
  | { kind: "empty"; title: string; text: string }
  | { kind: "notice"; title: string; text: string }
  | { kind: "blank"; title: string; text: string };

export interface BannerInput {
  pauseReason: PauseReason | null;
  error: string | null;
  // What the run passed over without stopping (a PDF filed before).
  notice?: string | null;
  // The blank page's download failed.
  blankPageFailed?: boolean;
  streakStop: boolean;
  attention: ScanCopy | null;
  online: boolean;
  copies: readonly ScanCopy[];
  folderEmpty: boolean;
  // Items whose record did not open, and what the watch folder holds that will not be read.
  unopened: Notice | null;
  strays: Notice | null;
  template: SessionTemplate | null;
}

// The native texts of a watch folder that cannot be listed or looked into.
const WATCH_FOLDER_FAULT = /^(failed to read input folder|cannot read watch folder|failed to read directory entry|failed to read file metadata): /;

// A stop says what stopped it: the watch folder only when that was the fault, else the fault itself
// (an output folder this computer may only read, a name too long for the disk, ...).
function stopBanner(error: string): { title: string; text: string } {
  if (WATCH_FOLDER_FAULT.test(error))
    return {
      title: "Scanning stopped — the watch folder could not be read",
      text: `${error}. Check that the folder still exists and this computer can open it, then press Resume scanning.`,
    };
  return { title: "Scanning stopped", text: `${error}. Put this right, then press Resume scanning.` };
}

export function banners(b: BannerInput): Banner[] {
  const out: Banner[] = [];
  if (b.pauseReason === "error" && b.error) {
    out.push(b.streakStop ? { kind: "error", title: b.error } : { kind: "error", ...stopBanner(b.error) });
  }
  const review = b.attention?.status === "review" ? b.attention : null;
  if (review) {
    out.push({
      kind: "review",
      title: `Scanning paused — ${review.fileName} needs your review`,
      text: `${reviewReason(b.template, review)}. Fix it now, or keep scanning and review it later from Issues.`,
      copy: review,
    });
  }
  if (b.notice) out.push({ kind: "notice", title: b.notice, text: "Nothing was moved or uploaded for it; scanning goes on." });
  if (b.blankPageFailed) {
    out.push({
      kind: "blank",
      title: "The blank page could not be downloaded",
      text: "Copies are read without it for now, so more of them may need review. Check the connection, then try again.",
    });
  }
  if (!b.online) {
    const n = b.copies.filter((c) => c.status === "held" || c.status === "failed").length;
    out.push({
      kind: "offline",
      title: "Can't reach Brevana — uploads are on hold",
      text:
        n === 1
          ? `Keep scanning. ${n} sheet is saved on this computer and will upload on their own when the connection is back.`
          : `Keep scanning. ${n} sheets are saved on this computer and will upload on their own when the connection is back.`,
    });
  }
  if (b.unopened) out.push({ kind: "unopened", ...b.unopened });
  if (review) return out;
  if (b.strays) out.push({ kind: "strays", ...b.strays });
  else if (b.folderEmpty) out.push({ kind: "empty", title: "Folder is empty — all PDFs processed.", text: "Still watching for more." });
  return out;
}

export function railChips(copies: readonly ScanCopy[]): string[] {
  const n = { review: 0, failed: 0, rejected: 0, uploading: 0, queued: 0 };
  for (const c of copies) {
    if (c.status === "held" || c.status === "queued") n.queued++;
    else if (c.status !== "uploaded") n[c.status]++;
  }
  const chips = [
    [n.review, "to review"],
    [n.failed, "failed"],
    [n.rejected, "rejected"],
    [n.uploading, "uploading"],
    [n.queued, "queued"],
  ] as const;
  const shown = chips.filter(([k]) => k > 0).map(([k, t]) => `${k} ${t}`);
  return shown.length ? shown : ["Nothing pending"];
}

export const sheetsText = (n: number) => (n === 1 ? `${n} sheet` : `${n} sheets`);

export type RailSelection = { kind: "computer" } | { kind: "uncategorized" } | { kind: "group"; label: string; count: number };
export type FeedFilter = "all" | "review" | "rejected";

export const sameSelection = (a: RailSelection, b: RailSelection) =>
  a.kind === b.kind && (a.kind !== "group" || (b.kind === "group" && a.label === b.label));

export interface FeedSource {
  copies: ScanCopy[];
  title: string;
  caption: string;
  emptyTitle: string;
  emptyText: string;
}

const sameLocalDay = (iso: string, now: Date) => {
  const t = Date.parse(iso);
  if (!Number.isFinite(t)) return false;
  const d = new Date(t);
  return d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
};

// The start of the local day `now` falls in: today's feed changes with it once a day.
export const localDayStart = (now: number): number => new Date(now).setHours(0, 0, 0, 0);

export function feedSource(
  selection: RailSelection,
  copies: readonly ScanCopy[],
  sessionCopies: readonly ScanCopy[],
  hasSession: boolean,
  now: Date,
): FeedSource {
  if (selection.kind === "uncategorized") {
    return {
      copies: copies.filter((c) => c.status !== "uploaded"),
      title: "Uncategorized",
      caption: "Needs review, failed or waiting to upload · newest first",
      emptyTitle: "Nothing pending",
      emptyText: "Every copy scanned on this computer is uploaded.",
    };
  }
  if (hasSession) {
    return {
      copies: [...sessionCopies],
      title: "Scan feed",
      caption: "This session · newest first · updates live",
      emptyTitle: "No copies scanned yet",
      emptyText: "Each copy appears here the moment it is read, newest at the top, with anything that went wrong spelled out.",
    };
  }
  return {
    copies: copies.filter((c) => sameLocalDay(c.scannedAt, now)),
    title: "Scan feed",
    caption: "Today's copies on this computer",
    emptyTitle: "Nothing scanned today",
    emptyText: "Copies scanned today show up here. Earlier days are in Full history.",
  };
}

// How many copies the feed lists under each filter.
export function feedCounts(copies: readonly ScanCopy[]): Record<FeedFilter, number> {
  const n = { all: copies.length, review: 0, rejected: 0 };
  for (const c of copies) if (c.status === "review" || c.status === "rejected") n[c.status]++;
  return n;
}

// When each key was first seen, or null when `keys` holds nothing new. The keys of the first list
// count as seen long ago (0): only what appears after it is new.
export function firstSeen(seen: ReadonlyMap<string, number> | null, keys: Iterable<string>, now: number): ReadonlyMap<string, number> | null {
  let next: Map<string, number> | null = seen ? null : new Map();
  for (const k of keys) if (!seen?.has(k)) (next ??= new Map(seen)).set(k, seen ? now : 0);
  return next;
}

export const FEED_PAGE = 50;
// How long a row that just appeared in the feed stays highlighted.
export const FRESH_ROW_MS = 1600;
export const pagerText = (page: number, total: number) =>
  `${page * FEED_PAGE + 1}–${Math.min(total, (page + 1) * FEED_PAGE)} of ${total}`;

export function ageCaption(scannedAt: string, now: number, clock: (iso: string) => string): string {
  const t = Date.parse(scannedAt);
  if (!Number.isFinite(t)) return clock(scannedAt);
  const s = (now - t) / 1000;
  if (s < 5) return "just now";
  if (s < 60) return `${Math.floor(s)}s ago`;
  if (s < 3600) return `${Math.round(s / 60)} min ago`;
  return clock(scannedAt);
}

export interface ReadinessItem {
  ok: boolean;
  title: string;
  detail: string;
}

export interface ReadinessInput {
  examSession: ExamSession | null;
  template: SessionTemplate | null;
  inputFolder: string | null;
  outputFolder: string | null;
  folderReachable: boolean | null;
  inFolder: number;
  online: boolean;
  // Where the run stands: the words must match the button the person sees.
  run?: "idle" | "running" | "paused";
}

function readinessText(run: ReadinessInput["run"], ready: boolean): { heading: string; text: string } {
  if (run === "running") return { heading: "Scanning", text: "Watching the folder. The next PDF dropped into it shows here once it is read." };
  if (run === "paused") {
    return {
      heading: "Paused",
      text: ready ? "Press Resume scanning to read what waits in the folder." : "Sort out the items marked below, then press Resume scanning.",
    };
  }
  return {
    heading: ready ? "Ready to scan" : "Almost ready",
    text: ready ? "Everything checks out. Press Start scanning, then drop PDFs into the folder." : "Sort out the items marked below, then press Start scanning.",
  };
}

export function readiness(r: ReadinessInput): { heading: string; text: string; items: ReadinessItem[] } {
  const fields = r.template?.fields ?? [];
  const columns = fields.reduce((sum, f) => sum + (typeof f.columns === "number" ? f.columns : 0), 0);
  const foldersSet = !!r.inputFolder && !!r.outputFolder;
  const items: ReadinessItem[] = [
    r.examSession
      ? { ok: true, title: "Exam session selected", detail: sessionLabel(r.examSession) }
      : { ok: false, title: "No exam session selected", detail: "Pick the question paper you are scanning" },
    fields.length > 0
      ? { ok: true, title: "Template loaded", detail: `${fields.length} ${fields.length === 1 ? "field" : "fields"}, ${columns} bubble columns` }
      : r.examSession?.template_problem
        ? { ok: false, title: "Template can't be used", detail: `Fix it in the format policy (${r.examSession.template_problem})` }
        : { ok: false, title: "Template not loaded", detail: "Loads with the exam session" },
    {
      ok: foldersSet && r.folderReachable !== false,
      title: r.folderReachable === false ? "Watch folder can't be opened" : foldersSet ? "Watch folder reachable" : "Scan folders not set",
      detail: r.inputFolder
        ? `${r.inputFolder} · ${r.inFolder} ${r.inFolder === 1 ? "PDF" : "PDFs"} waiting`
        : 'Set them from "Scan folders"',
    },
    r.online
      ? { ok: true, title: "Connected", detail: "Uploads go straight to evaluation" }
      : { ok: false, title: "No connection", detail: "You can still scan; uploads wait for the connection" },
  ];
  return { ...readinessText(r.run, items.every((i) => i.ok)), items };
}

// The rail's "grouped by" name: the display name of the policy's aggregation field.
export function aggregationName(template: SessionTemplate | null, field: string): string {
  return template?.fields?.some((f) => f.id === field) ? fieldDisplayName(template, field) : field;
}
