// The scan history list: status filters, search, order, minute groups, the per-value summary and
// the reading rate of the current session.
import { fieldValue } from "./copyValues";
import { fieldDisplayName } from "./review";
import type { SessionTemplate, TemplateField } from "@/service/records";
import type { CopyStatus, ReadingSession, ScanCopy } from "./scanCopy";

export type HistoryFilter = "all" | "uploaded" | "review" | "rejected" | "failed";
export const HISTORY_FILTERS: { id: HistoryFilter; label: string }[] = [
  { id: "all", label: "All" },
  { id: "uploaded", label: "Uploaded" },
  { id: "review", label: "Needs review" },
  { id: "rejected", label: "Rejected" },
  { id: "failed", label: "Upload failed" },
];
export const HISTORY_PAGE = 50;

export const filterCount = (copies: readonly ScanCopy[], filter: HistoryFilter) =>
  filter === "all" ? copies.length : copies.filter((c) => c.status === (filter as CopyStatus)).length;

export function matchesSearch(copy: ScanCopy, search: string): boolean {
  const needle = search.trim().toLowerCase();
  if (!needle) return true;
  if (copy.fileName.toLowerCase().includes(needle)) return true;
  return (copy.result?.fields ?? []).some((f) => String(f.value ?? "").toLowerCase().includes(needle));
}

export function historyRows(copies: readonly ScanCopy[], filter: HistoryFilter, search: string, oldestFirst: boolean): ScanCopy[] {
  const rows = copies.filter((c) => (filter === "all" || c.status === filter) && matchesSearch(c, search));
  return oldestFirst ? rows.reverse() : rows;
}

export interface MinuteGroup {
  minute: number;
  copies: ScanCopy[];
}

const minuteOf = (iso: string) => {
  const t = Date.parse(iso);
  return Number.isFinite(t) ? Math.floor(t / 60000) : 0;
};

// Consecutive copies of the same minute; an invalid time is minute 0.
export function groupByMinute(rows: readonly ScanCopy[]): MinuteGroup[] {
  const groups: MinuteGroup[] = [];
  for (const c of rows) {
    const minute = minuteOf(c.scannedAt);
    const last = groups[groups.length - 1];
    if (last && last.minute === minute) last.copies.push(c);
    else groups.push({ minute, copies: [c] });
  }
  return groups;
}

const MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"];
const two = (n: number) => String(n).padStart(2, "0");

export function minuteHeader(group: MinuteGroup, now: Date): string {
  const count = group.copies.length === 1 ? "· 1 copy" : `· ${group.copies.length} copies`;
  if (group.minute === 0) return `— ${count}`;
  const d = new Date(group.minute * 60000);
  const hm = `${two(d.getHours())}:${two(d.getMinutes())}`;
  const today = d.getFullYear() === now.getFullYear() && d.getMonth() === now.getMonth() && d.getDate() === now.getDate();
  return `${today ? hm : `${d.getDate()} ${MONTHS[d.getMonth()]} · ${hm}`} ${count}`;
}

export function clockTime(iso: string): string {
  const t = Date.parse(iso);
  if (!Number.isFinite(t)) return "—";
  const d = new Date(t);
  return `${two(d.getHours())}:${two(d.getMinutes())}:${two(d.getSeconds())}`;
}

export const showThumbnails = (width: number | null, fieldCount: number) =>
  width === null || width >= Math.min(1200, 760 + 110 * fieldCount);

export const footerText = (shown: number, n: number) => `Showing ${shown} of ${n} ${n === 1 ? "copy" : "copies"}`;

export function summaryField(template: SessionTemplate | null | undefined): TemplateField | null {
  const fields = template?.fields ?? [];
  return fields.find((f) => f.system_label === "question_paper_id") ?? fields[0] ?? null;
}

export const summaryTitle = (template: SessionTemplate | null | undefined) => {
  const f = summaryField(template);
  return f ? `By ${fieldDisplayName(template, f.id)}` : "Copies";
};

export interface SummaryRow {
  value: string;
  notRead: boolean;
  count: number;
  review: number;
  share: number;
}

export function summaryRows(template: SessionTemplate | null | undefined, copies: readonly ScanCopy[]): SummaryRow[] {
  const f = summaryField(template);
  if (!f) return [];
  const tally = new Map<string, { count: number; review: number }>();
  let notRead = { count: 0, review: 0 };
  for (const c of copies) {
    const value = fieldValue(c, f.id);
    const entry = value ? (tally.get(value) ?? { count: 0, review: 0 }) : notRead;
    entry.count++;
    if (c.status === "review") entry.review++;
    if (value) tally.set(value, entry);
    else notRead = entry;
  }
  const rows = [...tally].map(([value, t]) => ({ value, notRead: false, ...t }));
  rows.sort((a, b) => b.count - a.count || (a.value < b.value ? -1 : a.value > b.value ? 1 : 0));
  if (notRead.count > 0) rows.push({ value: "Not read", notRead: true, ...notRead });
  const max = Math.max(1, ...rows.map((r) => r.count));
  return rows.map((r) => ({ ...r, share: r.count / max }));
}

export interface SessionStats {
  started: string;
  elapsed: string;
  averageRead: string;
  rate: string;
}

export function sessionStats(session: ReadingSession | null, now: number): SessionStats {
  if (!session) return { started: "—", elapsed: "—", averageRead: "—", rate: "—" };
  const elapsedMs = Math.max(0, now - session.startedAt);
  const s = Math.floor(elapsedMs / 1000);
  const elapsed = `${two(Math.floor(s / 3600))}:${two(Math.floor((s % 3600) / 60))}:${two(s % 60)}`;
  const n = session.reads.length;
  const mean = n ? session.reads.reduce((sum, r) => sum + r.durationMs, 0) / n / 1000 : null;
  const minutes = elapsedMs / 60000;
  return {
    started: clockTime(new Date(session.startedAt).toISOString()),
    elapsed,
    averageRead: mean === null ? "—" : `${mean.toFixed(1)} s / copy`,
    rate: n && minutes > 0 ? `${(n / minutes).toFixed(1)} / min` : "—",
  };
}
