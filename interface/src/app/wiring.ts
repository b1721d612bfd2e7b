// The real start-up dependencies: native wrappers, the web-service client and the stores.
import { app, os, process as nativeProcess, updater } from "@/native";
import type { QueryClient } from "@tanstack/react-query";
import { authFile, configureClient, cookieState, userAgentOf } from "@/service";
import { currentUser as fetchCurrentUser } from "@/service/auth";
import { parseCurrentUser, type CurrentUser } from "@/service/records";
import { uploadQueue } from "@/engine/uploadQueue";
import { useAuthStore } from "@/stores/auth";
import { lockOnService } from "@/stores/lock";
import { useThemeStore } from "@/stores/theme";
import type { PendingUpdate, StartupDeps } from "./startup";

export async function readVersion(): Promise<string | null> {
  return app.getVersion().catch(() => null);
}

export const CORE_AUTH_KEY = ["core-auth"] as const;

// Asked through the query cache, so the reply is the cached current user of the page; any failure
// (after the cache's own tries) is no reply.
function currentUser(queryClient: QueryClient) {
  return async (timeoutMs: number): Promise<CurrentUser | null> => {
    try {
      const reply = await queryClient.fetchQuery({
        queryKey: CORE_AUTH_KEY,
        queryFn: () => fetchCurrentUser(timeoutMs),
      });
      return parseCurrentUser(reply?.data);
    } catch {
      return null;
    }
  };
}

export function startupDeps(ui: Pick<StartupDeps, "onStep" | "onUpdate">, queryClient: QueryClient): StartupDeps {
  return {
    ...ui,
    now: () => performance.now(),
    restoreTheme: () => useThemeStore.getState().restore(),
    async checkUpdate(timeoutMs) {
      const found = await updater.check({ timeout: timeoutMs });
      return found as PendingUpdate | null;
    },
    relaunch: () => nativeProcess.relaunch(),
    async configureClient() {
      await cookieState.getState().hydrate();
      try {
        const [name, version, platform, osVersion, arch] = await Promise.all([
          app.getName(),
          app.getVersion(),
          os.platform(),
          os.version(),
          os.arch(),
        ]);
        configureClient({ userAgent: userAgentOf({ name, version, platform, osVersion, arch }) });
      } catch {
        // The plain product name stays as User-Agent.
      }
    },
    currentUser: currentUser(queryClient),
    async lockedUser() {
      return (await authFile()).get<unknown>("locked_user");
    },
    sendLock: lockOnService,
    setAuth: (signedIn, user) => useAuthStore.getState().setData(signedIn, user),
  };
}

// The upload queue sends under the signed-in user only: it learns of every sign-in and sign-out.
export function followSignedInUser(): () => void {
  const apply = (s: { isAuthenticated: boolean; data: CurrentUser | null }) =>
    uploadQueue.setUser(s.isAuthenticated ? (s.data?.username ?? s.data?.uuid ?? null) : null);
  apply(useAuthStore.getState());
  return useAuthStore.subscribe(apply);
}
