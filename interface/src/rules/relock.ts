// A program closed while locked comes back locked: the user has a PIN, the service reports the
// session unlocked, and "auth.json" still names this user as the one the app was locked for.
import type { CurrentUser } from "@/service/records";

export function shouldRelock(user: CurrentUser | null, lockedUser: unknown): boolean {
  if (!user || !user.has_pin || user.locked) return false;
  return typeof lockedUser === "string" && lockedUser !== "" && lockedUser === user.username;
}
