// Signing out from a screen: the shared clean-up, then the guards run again and lead to "/login".
import { useQueryClient } from "@tanstack/react-query";
import { useRouter } from "@tanstack/react-router";
import { useCallback } from "react";
import { signOut, type SignOutOptions } from "@/stores/signOut";

export function useSignOut() {
  const router = useRouter();
  const queryClient = useQueryClient();
  return useCallback(
    (options: SignOutOptions) =>
      signOut(options, queryClient, async () => {
        await router.invalidate();
        await router.navigate({ to: "/login", replace: true });
      }),
    [router, queryClient],
  );
}
