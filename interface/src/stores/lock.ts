// The PIN lock. Locking is the interface's cover plus the service's flag; only the service checks
// a PIN (nothing about the PIN is kept on this machine).
import { authFile, call } from "@/service";
import { useAuthStore } from "./auth";

export const LOCKED_USER_KEY = "locked_user";

// Whatever runs work that must stop while locked (the scanning run) registers here.
const pausers = new Set<() => void>();
export function onLock(pause: () => void): () => void {
  pausers.add(pause);
  return () => pausers.delete(pause);
}

export async function lockApp(): Promise<void> {
  const user = useAuthStore.getState().data;
  if (!user) return;
  for (const pause of pausers) {
    try {
      pause();
    } catch (e) {
      console.error("[lock] pausing failed:", e);
    }
  }
  useAuthStore.getState().patchUser({ locked: true });
  const lockCall = call({ method: "POST", path: "/v1/core/auth/pin/lock/", meta: { showToast: false } });
  const remember = (async () => {
    try {
      const file = await authFile();
      await file.set(LOCKED_USER_KEY, user.username ?? "");
      await file.save();
    } catch {
      // A failed write only loses the re-lock after a restart.
    }
  })();
  await Promise.all([lockCall, remember]);
}

export async function unlockedLocally(): Promise<void> {
  useAuthStore.getState().patchUser({ locked: false });
  try {
    const file = await authFile();
    await file.delete(LOCKED_USER_KEY);
    await file.save();
  } catch {
    // ignored: the service already holds the session unlocked
  }
}
