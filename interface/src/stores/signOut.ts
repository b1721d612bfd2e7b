// Every way of signing out ends the same: cookie and `locked_user` gone from memory and disk
// whatever the service answered, analytics reset, signed out, empty query cache, "/login".
import type { QueryClient } from "@tanstack/react-query";
import { authFile, cookieState } from "@/service";
import { endSession } from "@/service/auth";
import { track } from "@/service/analytics";
import { useAuthStore } from "./auth";
import { useModuleStore } from "./module";

export interface SignOutOptions {
  // Ask the service to end the session (not when it already has).
  sendDelete: boolean;
  // Write the time into local storage `logout`.
  recordLogout: boolean;
  // The user menu's sign-out tells analytics; the others only reset it.
  announce?: boolean;
}

export async function signOut(options: SignOutOptions, queryClient: QueryClient, toLogin: () => void | Promise<void>): Promise<void> {
  if (options.sendDelete) await endSession();
  await cookieState.getState().clearCookie();
  try {
    const file = await authFile();
    await file.delete("locked_user");
    await file.save();
  } catch {
    // A removal that failed leaves nothing the next start-up trusts: the cookie is already gone.
  }
  if (options.recordLogout) {
    try {
      localStorage.setItem("logout", String(Date.now()));
    } catch {
      // storage unavailable
    }
  }
  if (options.announce) track.signedOut();
  else track.reset();
  useAuthStore.getState().setData(false, null);
  useModuleStore.getState().setSelectedModule(null);
  useModuleStore.getState().setPanels(null);
  queryClient.clear();
  await toLogin();
}
