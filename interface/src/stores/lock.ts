// The PIN lock. Locking is the interface's cover plus the service's flag; only the service checks
// a PIN (nothing about the PIN is kept on this machine).
import { create } from "zustand";
import type { LockReason } from "@/rules/signIn";
import { authFile } from "@/service";
import { lockSession } from "@/service/auth";
import { useAuthStore } from "./auth";

export const LOCKED_USER_KEY = "locked_user";

// Whatever runs work that must stop while locked (the scanning run) registers here.
const pausers = new Set<() => void>();
export function onLock(pause: () => void): () => void {
  pausers.add(pause);
  return () => pausers.delete(pause);
}

// The last lock's own work: the service's flag and the name kept for a restart. An unlock waits
// for it, or its request could reach the service after the unlock's (leaving the service locked)
// and the name be written back after the unlock removed it (locking the next start).
let locking: Promise<unknown> = Promise.resolve();

export function lockSettled(): Promise<void> {
  return locking.then(
    () => undefined,
    () => undefined,
  );
}

// A lock request gets this long; an unlock never waits longer for it.
export const LOCK_REQUEST_MS = 15000;
const sendLockRequest = () => lockSession(LOCK_REQUEST_MS);

// The service's flag alone, for a start-up that comes back locked.
export function lockOnService(): void {
  locking = Promise.all([locking, sendLockRequest()]);
}

// The reason of the lock this run made; none for a lock that came from before (see LockReason).
// The lock screen forgets it when it closes.
export const useLockReason = create<{ reason: LockReason | null }>(() => ({ reason: null }));

export async function lockApp(reason: LockReason): Promise<void> {
  const user = useAuthStore.getState().data;
  if (!user) return;
  if (!user.locked) useLockReason.setState({ reason });
  for (const pause of pausers) {
    try {
      pause();
    } catch (e) {
      console.error("[lock] pausing failed:", e);
    }
  }
  useAuthStore.getState().patchUser({ locked: true });
  const lockCall = sendLockRequest();
  const remember = (async () => {
    try {
      const file = await authFile();
      await file.set(LOCKED_USER_KEY, user.username ?? "");
      await file.save();
    } catch {
      // A failed write only loses the re-lock after a restart.
    }
  })();
  const work = Promise.all([locking, lockCall, remember]);
  locking = work;
  await work;
}

export async function unlockedLocally(): Promise<void> {
  useAuthStore.getState().patchUser({ locked: false });
  await lockSettled();
  try {
    const file = await authFile();
    await file.delete(LOCKED_USER_KEY);
    await file.save();
  } catch {
    // ignored: the service already holds the session unlocked
  }
}
