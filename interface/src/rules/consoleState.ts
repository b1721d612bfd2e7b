// The console's run state in one place: the run's phase, the events that move it, and everything
// the screens show of the run, derived from it by plain functions.
import type { ReadingSession } from "./scanCopy";

export type PauseReason = "manual" | "review" | "error";

export const STREAK_STOP_TEXT =
  "3 PDFs in a row could not be read, so scanning stopped. Check the scanner settings and the template, then start again.";
// Unreadable PDFs in a row that stop the run.
export const STREAK_LIMIT = 3;

// Why the run stopped, kept after its loop has ended until the next Start.
export interface Halt {
  reason: PauseReason;
  // The text of an error stop.
  error: string | null;
  // The item that paused the run for review, until it is dismissed.
  attention: string | null;
}

// A loop at work, tagged with the epoch (the session and folders) it was started in.
export type Active = { kind: "waiting"; epoch: number } | { kind: "reading"; epoch: number; file: string };

export type RunPhase =
  // No loop.
  | { kind: "idle"; halt: Halt | null }
  | Active
  // Asked to stop; the loop ends at its next check unless Resume comes first.
  | { kind: "paused"; epoch: number; halt: Halt; resume: Active }
  // A loop of a session or folders that were left: it ends at its next check, and a Start that
  // came meanwhile starts the new loop after it.
  | { kind: "leaving"; epoch: number; restart: boolean; halt: Halt | null };

export interface Run {
  phase: RunPhase;
  // Created by the first Start, kept across pauses, dropped with the exam session or user.
  session: ReadingSession | null;
  lastItemName: string | null;
  // Something the run passed over (a PDF filed before); it does not stop the run.
  notice: string | null;
  // Unreadable PDFs in a row.
  streak: number;
}

export const IDLE_RUN: Run = { phase: { kind: "idle", halt: null }, session: null, lastItemName: null, notice: null, streak: 0 };

export type RunEvent =
  // `epoch`: the current one; `ready`: folders and a template are set, so a new loop can begin.
  | { type: "start"; epoch: number; ready: boolean; now: number }
  | { type: "pause" }
  | { type: "leave"; what: "session" | "folders" | "dispose" }
  // The loop's own steps: a file picked up, and back to waiting.
  | { type: "reading"; epoch: number; file: string }
  | { type: "waiting"; epoch: number }
  | { type: "filed"; itemName: string; at: number; durationMs: number; unread: boolean; reviewPause: boolean }
  | { type: "passed-over"; text: string }
  | { type: "failed"; text: string }
  | { type: "ended" }
  // The copies waiting for review are all settled while the run was paused for them, and it
  // cannot go on by itself.
  | { type: "review-settled" }
  | { type: "dismiss-attention" }
  | { type: "dismiss-notice" };

const isActive = (p: RunPhase): p is Active => p.kind === "waiting" || p.kind === "reading";
const haltOf = (p: RunPhase): Halt | null => (p.kind === "idle" || p.kind === "paused" || p.kind === "leaving" ? p.halt : null);

function halt(p: RunPhase, h: Halt): RunPhase {
  if (isActive(p)) return { kind: "paused", epoch: p.epoch, halt: h, resume: p };
  if (p.kind === "paused") return { ...p, halt: h };
  if (p.kind === "idle") return { kind: "idle", halt: h };
  return p;
}

const withHalt = (p: RunPhase, h: Halt | null): RunPhase => (p.kind === "idle" || p.kind === "paused" || p.kind === "leaving" ? ({ ...p, halt: h } as RunPhase) : p);

// The loop's own step, unless it was paused or left meanwhile.
function step(p: RunPhase, next: Active): RunPhase {
  if (isActive(p) && p.epoch === next.epoch) return next;
  if (p.kind === "paused" && p.epoch === next.epoch) return { ...p, resume: next };
  return p;
}

export function nextRun(run: Run, e: RunEvent): Run {
  const p = run.phase;
  switch (e.type) {
    case "start":
      if (p.kind !== "idle" && p.epoch !== e.epoch) return { ...run, phase: { kind: "leaving", epoch: p.epoch, restart: true, halt: haltOf(p) } };
      // The same loop carries on; there is never a second one.
      if (p.kind === "paused") return { ...run, phase: p.resume };
      if (p.kind !== "idle") return run;
      return {
        ...run,
        phase: e.ready ? { kind: "waiting", epoch: e.epoch } : { kind: "idle", halt: null },
        notice: null,
        streak: 0,
        session: run.session ?? { startedAt: e.now, reads: [] },
      };
    case "pause": {
      const h = { ...(haltOf(p) ?? { error: null, attention: null }), reason: "manual" as const };
      // A pause also holds back a restart asked for while an old loop winds down.
      return { ...run, phase: p.kind === "leaving" ? { ...p, restart: false, halt: h } : halt(p, h) };
    }
    case "leave": {
      // A new session starts afresh; new folders keep why the run stopped.
      const kept = e.what === "session" ? null : haltOf(p);
      const restart = e.what === "folders" && p.kind === "leaving" && p.restart;
      const phase: RunPhase = p.kind === "idle" ? { kind: "idle", halt: kept } : { kind: "leaving", epoch: p.epoch, restart, halt: kept };
      return e.what === "session" ? { phase, session: null, lastItemName: null, notice: null, streak: 0 } : { ...run, phase };
    }
    case "reading":
      return { ...run, phase: step(p, { kind: "reading", epoch: e.epoch, file: e.file }) };
    case "waiting":
      return { ...run, phase: step(p, { kind: "waiting", epoch: e.epoch }) };
    case "filed": {
      const session = run.session && { ...run.session, reads: [...run.session.reads, { itemName: e.itemName, at: e.at, durationMs: e.durationMs }] };
      let phase = e.reviewPause ? halt(p, { reason: "review", error: null, attention: e.itemName }) : p;
      const streak = e.unread ? run.streak + 1 : 0;
      if (streak >= STREAK_LIMIT) phase = halt(phase, { reason: "error", error: STREAK_STOP_TEXT, attention: haltOf(phase)?.attention ?? null });
      return { ...run, phase, session, lastItemName: e.itemName, streak: streak >= STREAK_LIMIT ? 0 : streak };
    }
    case "passed-over":
      return { ...run, notice: e.text };
    case "failed":
      return { ...run, phase: halt(p, { reason: "error", error: e.text, attention: haltOf(p)?.attention ?? null }) };
    case "ended":
      return { ...run, phase: { kind: "idle", halt: haltOf(p) } };
    case "review-settled": {
      const h = haltOf(p);
      return h?.reason === "review" ? { ...run, phase: withHalt(p, { ...h, reason: "manual", attention: null }) } : run;
    }
    case "dismiss-attention": {
      const h = haltOf(p);
      return h ? { ...run, phase: withHalt(p, { ...h, attention: null }) } : run;
    }
    case "dismiss-notice":
      return { ...run, notice: null };
  }
}

// ---- what the screens show of the run ----------------------------------------------------

// From Start until the loop has ended, and while a restart waits for an old loop to end.
export const isRunning = (p: RunPhase): boolean => isActive(p) || p.kind === "paused" || (p.kind === "leaving" && p.restart);
// The loop is at work and wanted (not paused, not winding down).
export const isLoopActive = (p: RunPhase, epoch: number): boolean => isActive(p) && p.epoch === epoch;

export function readingFile(p: RunPhase): string | null {
  const at = p.kind === "paused" ? p.resume : p;
  return at.kind === "reading" ? at.file : null;
}

export const pauseReason = (p: RunPhase): PauseReason | null => haltOf(p)?.reason ?? null;
export const stopError = (p: RunPhase): string | null => haltOf(p)?.error ?? null;
export const attentionItemName = (p: RunPhase): string | null => haltOf(p)?.attention ?? null;

export interface RunView {
  running: boolean;
  readingFile: string | null;
  pauseReason: PauseReason | null;
  error: string | null;
  attentionItemName: string | null;
  notice: string | null;
  session: ReadingSession | null;
  lastItemName: string | null;
}

export const runView = (run: Run): RunView => ({
  running: isRunning(run.phase),
  readingFile: readingFile(run.phase),
  pauseReason: pauseReason(run.phase),
  error: stopError(run.phase),
  attentionItemName: attentionItemName(run.phase),
  notice: run.notice,
  session: run.session,
  lastItemName: run.lastItemName,
});

// The console's one-line status, derived in a fixed order.
export type ConsoleState = "no-paper" | "running" | "running-offline" | "error" | "paused-review" | "paused" | "idle";

export const CONSOLE_STATE_TEXTS: Record<ConsoleState, { label: string; sub: string }> = {
  "no-paper": { label: "Not ready", sub: "Pick the exam session to scan" },
  running: { label: "Scanning", sub: "Watching the folder for new PDFs" },
  "running-offline": { label: "Scanning offline", sub: "Reading continues, uploads on hold" },
  error: { label: "Stopped", sub: "Stopped on an error" },
  "paused-review": { label: "Paused", sub: "Waiting for your review" },
  paused: { label: "Paused", sub: "Nothing new will be read" },
  idle: { label: "Ready", sub: "Start, then drop PDFs into the folder" },
};

export function consoleState(s: {
  hasExamSession: boolean;
  running: boolean;
  online: boolean;
  pauseReason: PauseReason | null;
  hasReadingSession: boolean;
}): ConsoleState {
  if (!s.hasExamSession) return "no-paper";
  if (s.running) return s.online ? "running" : "running-offline";
  if (s.pauseReason === "error") return "error";
  if (s.pauseReason === "review") return "paused-review";
  if (s.hasReadingSession) return "paused";
  return "idle";
}

// A new PDF starts scanning by itself only when nothing the user decided is in the way.
export const mayAutoStart = (s: {
  enabled: boolean;
  foldersConfigured: boolean;
  hasTemplate: boolean;
  pauseReason: PauseReason | null;
}): boolean => s.enabled && s.foldersConfigured && s.hasTemplate && s.pauseReason === null;

// Uploads are sent only while online, whoever asks (the timer, a filing, a Retry button). Items
// filed with an empty window short name live under the "window" segment and are drained too.
export const mayDrainUploads = (s: { online: boolean; outputFolder: string | null; formatUuid: string }): boolean =>
  s.online && !!s.outputFolder && !!s.formatUuid;
