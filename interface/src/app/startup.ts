// Page start-up behind the splash: theme, update, session, current user. Every network wait has
// a time limit, after which start-up goes on; every step stops early once the page is torn down.
import { applyDownloadEvent, closeWait, stepWait, type DownloadEvent, type Step, type UpdateProgress } from "@/rules/splash";
import { shouldRelock } from "@/rules/relock";
import type { CurrentUser } from "@/service/records";

export const UPDATE_CHECK_MS = 10000;
// An update check still unanswered after this long is said so on the splash, which offers to skip it.
export const UPDATE_SLOW_MS = 2500;
// No reply from the service in this time counts as no reply: the user sees the sign-in page.
export const CURRENT_USER_MS = 15000;
// A download that makes no progress for this long is given up, like a failed one.
export const DOWNLOAD_STALL_MS = 60000;

export interface PendingUpdate {
  version: string;
  downloadAndInstall(onEvent: (e: DownloadEvent) => void): Promise<void>;
}

export interface StartupDeps {
  now(): number;
  restoreTheme(): Promise<void>;
  checkUpdate(timeoutMs: number): Promise<PendingUpdate | null>;
  relaunch(): Promise<unknown>;
  configureClient(): Promise<void>;
  currentUser(timeoutMs: number): Promise<CurrentUser | null>;
  lockedUser(): Promise<unknown>;
  sendLock(): void;
  setAuth(signedIn: boolean, user: CurrentUser | null): void;
  onStep(step: Step): void;
  onUpdate(progress: UpdateProgress | null): void;
}

export type StartupOutcome = "ready" | "restarting" | "torn-down";

class TornDown extends Error {}

function sleep(ms: number, signal: AbortSignal): Promise<void> {
  return new Promise((resolve, reject) => {
    if (signal.aborted) return reject(new TornDown());
    const timer = setTimeout(() => {
      signal.removeEventListener("abort", stop);
      resolve();
    }, ms);
    const stop = () => {
      clearTimeout(timer);
      reject(new TornDown());
    };
    signal.addEventListener("abort", stop, { once: true });
  });
}

// Settles with the work's value, or with `fallback` once `ms` pass or `skip` is signalled.
function bounded<T>(work: Promise<T>, ms: number, fallback: T, skip?: AbortSignal): Promise<T> {
  return new Promise((resolve) => {
    const settle = (v: T) => {
      clearTimeout(timer);
      skip?.removeEventListener("abort", skipped);
      resolve(v);
    };
    const skipped = () => settle(fallback);
    const timer = setTimeout(skipped, ms);
    if (skip?.aborted) return skipped();
    skip?.addEventListener("abort", skipped, { once: true });
    work.then(settle, skipped);
  });
}

async function installUpdate(update: PendingUpdate, deps: StartupDeps, signal: AbortSignal): Promise<boolean> {
  let progress: UpdateProgress = { version: update.version, phase: "downloading", percent: null };
  const tally = { total: 0, received: 0 };
  deps.onUpdate(progress);
  let stallTimer: ReturnType<typeof setTimeout> | undefined;
  let rearm = () => {};
  const stalled = new Promise<never>((_, reject) => {
    const arm = () => {
      clearTimeout(stallTimer);
      stallTimer = setTimeout(() => reject(new Error("the download made no progress")), DOWNLOAD_STALL_MS);
    };
    arm();
    rearm = arm;
  });
  try {
    await Promise.race([
      update.downloadAndInstall((e) => {
        if (signal.aborted) return;
        rearm();
        progress = applyDownloadEvent(progress, tally, e);
        if (progress.phase === "installing") clearTimeout(stallTimer);
        deps.onUpdate(progress);
      }),
      stalled,
    ]);
    return true;
  } catch (e) {
    console.error("[updater] download/install failed:", e);
    deps.onUpdate(null);
    return false;
  } finally {
    clearTimeout(stallTimer);
    stalled.catch(() => {});
  }
}

// `skipUpdate`: the user chose not to wait for the update check.
export async function runStartup(deps: StartupDeps, signal: AbortSignal, skipUpdate?: AbortSignal): Promise<StartupOutcome> {
  const t0 = deps.now();
  const check = () => {
    if (signal.aborted) throw new TornDown();
  };
  const reach = async (step: Step) => {
    await sleep(stepWait(step, deps.now() - t0), signal);
    deps.onStep(step);
  };
  try {
    deps.onStep(0);
    await deps.restoreTheme().catch(() => {});
    check();
    const update = await bounded(deps.checkUpdate(UPDATE_CHECK_MS), UPDATE_CHECK_MS, null, skipUpdate);
    check();
    if (update) {
      const installed = await installUpdate(update, deps, signal);
      check();
      if (installed) {
        try {
          await deps.relaunch();
          return "restarting";
        } catch (e) {
          // A restart that did not happen must not leave the splash up for ever.
          console.error("[updater] restart failed:", e);
          deps.onUpdate(null);
        }
      }
    }

    await reach(1);
    await deps.configureClient();
    check();

    await reach(2);
    const user = await bounded(deps.currentUser(CURRENT_USER_MS), CURRENT_USER_MS + 1000, null);
    check();
    let signedInUser = user;
    if (user && shouldRelock(user, await deps.lockedUser().catch(() => undefined))) {
      signedInUser = { ...user, locked: true };
      deps.sendLock();
    }
    check();
    deps.setAuth(signedInUser !== null, signedInUser);

    await reach(3);
    await sleep(closeWait(deps.now() - t0), signal);
    return "ready";
  } catch (e) {
    if (e instanceof TornDown) return "torn-down";
    throw e;
  }
}
