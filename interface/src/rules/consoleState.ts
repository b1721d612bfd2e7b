// The console's one-line status, derived from the engine state in a fixed order.
export type ConsoleState = "no-paper" | "running" | "running-offline" | "error" | "paused-review" | "paused" | "idle";
export type PauseReason = "manual" | "review" | "error";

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

export const STREAK_STOP_TEXT =
  "3 PDFs in a row could not be read, so scanning stopped. Check the scanner settings and the template, then start again.";
