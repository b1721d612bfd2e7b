// What the splash shows: step labels, percentage and status line, and when it may close.
export const STEP_LABELS = ["Checking for updates", "Restoring session", "Connecting to server", "Ready — opening your dashboard"] as const;
export type Step = 0 | 1 | 2 | 3;

export const SPLASH_MINIMUM_MS = 3000;
export const STEP_MS = SPLASH_MINIMUM_MS / 3;
export const SPLASH_CLOSE_MIN_MS = 350;

export interface UpdateProgress {
  version: string;
  phase: "downloading" | "installing";
  percent: number | null;
}

export function splashPercent(step: Step, update: UpdateProgress | null): number {
  if (update) return update.percent ?? 0;
  if (step === 3) return 100;
  return Math.round((step * 100) / 3);
}

export function splashStatus(step: Step, update: UpdateProgress | null): string {
  if (!update) return STEP_LABELS[step];
  if (update.phase === "installing") return `Installing v${update.version}…`;
  return update.percent === null ? `Downloading v${update.version}…` : `Downloading v${update.version} — ${update.percent}%`;
}

// Time to wait before showing step n, measured from the start of the page.
export function stepWait(step: Step, sinceStartMs: number): number {
  return Math.max(0, step * STEP_MS - sinceStartMs);
}

export function closeWait(sinceSplashMs: number): number {
  return Math.max(SPLASH_CLOSE_MIN_MS, SPLASH_MINIMUM_MS - sinceSplashMs);
}

export type DownloadEvent =
  | { event: "Started"; data: { contentLength?: number } }
  | { event: "Progress"; data: { chunkLength: number } }
  | { event: string; data?: unknown };

export interface DownloadTally {
  total: number;
  received: number;
}

// One download event applied to the progress record and the running tally.
export function applyDownloadEvent(progress: UpdateProgress, tally: DownloadTally, e: DownloadEvent): UpdateProgress {
  if (e.event === "Started") {
    const length = (e.data as { contentLength?: number } | undefined)?.contentLength;
    tally.total = typeof length === "number" && length > 0 ? length : 0;
    return progress;
  }
  if (e.event === "Progress") {
    tally.received += (e.data as { chunkLength: number }).chunkLength;
    const percent = tally.total ? Math.min(100, Math.round((tally.received * 100) / tally.total)) : null;
    return { ...progress, phase: "downloading", percent };
  }
  return { ...progress, phase: "installing", percent: 100 };
}
