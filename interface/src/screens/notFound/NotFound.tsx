import { useQueryClient } from "@tanstack/react-query";
import { useRouter } from "@tanstack/react-router";
import { Button, Flex, Typography } from "antd";
import { dashboardTarget, notFoundState, notFoundText } from "@/rules/guards";
import { useAuthStore } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";
import { signOut } from "@/stores/signOut";

export function NotFound() {
  const router = useRouter();
  const queryClient = useQueryClient();
  const auth = useAuthStore();
  const selected = useModuleStore((s) => s.selectedModule);
  const state = notFoundState(auth);
  const dashboard = dashboardTarget(auth, selected);

  const logout = () =>
    signOut({ sendDelete: true, recordLogout: false }, queryClient, async () => {
      await router.invalidate();
      await router.navigate({ to: "/login", replace: true });
    });

  return (
    <Flex vertical align="center" justify="center" gap={16} style={{ minHeight: "100vh", padding: 24, textAlign: "center" }}>
      <img src="/svg/page-not-found.svg" alt="" width={280} height={200} />
      <Typography.Title level={1} style={{ margin: 0, fontSize: 72 }}>
        404
      </Typography.Title>
      <Typography.Paragraph type="secondary" style={{ maxWidth: 480, fontSize: 16 }}>
        {notFoundText(state)}
      </Typography.Paragraph>
      <Flex gap={12}>
        <Button onClick={() => router.history.back()}>Go Back</Button>
        {state === "with-modules" && dashboard && (
          <Button type="primary" onClick={() => void router.navigate({ to: dashboard })}>
            Go to Dashboard
          </Button>
        )}
        {state === "no-modules" && (
          <Button type="primary" danger onClick={() => void logout()}>
            Logout
          </Button>
        )}
        {state === "signed-out" && (
          <Button type="primary" onClick={() => void router.navigate({ to: "/login" })}>
            Go to Login
          </Button>
        )}
      </Flex>
    </Flex>
  );
}
