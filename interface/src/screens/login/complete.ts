// What every sign-in method does once the service accepted it.
import type { useRouter } from "@tanstack/react-router";
import { toast } from "sonner";
import { parseCurrentUser } from "@/service/records";
import { track, type SignInMethod } from "@/service/analytics";
import { useAuthStore } from "@/stores/auth";

export async function completeSignIn(data: unknown, method: SignInMethod, router: ReturnType<typeof useRouter>): Promise<boolean> {
  const user = parseCurrentUser(data);
  if (!user) return false;
  toast.dismiss();
  track.signedIn(user, method);
  useAuthStore.getState().setData(true, user);
  await router.invalidate();
  await router.navigate({ to: "/home", replace: true });
  return true;
}
