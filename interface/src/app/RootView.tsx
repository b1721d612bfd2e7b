// Around every route: widget theme, toasts, the offline page and the lock-screen cover.
import { Outlet, useRouterState } from "@tanstack/react-router";
import { App as AntApp, ConfigProvider } from "antd";
import { Toaster } from "sonner";
import { offlinePageShown } from "@/rules/guards";
import { LockScreen } from "@/screens/lock/LockScreen";
import { Offline } from "@/screens/offline/Offline";
import { useAuthStore } from "@/stores/auth";
import { useThemeStore } from "@/stores/theme";
import { widgetTheme } from "@/ui/theme";
import { useOnline } from "@/ui/useOnline";

export function RootView() {
  const theme = useThemeStore((s) => s.theme);
  const online = useOnline();
  const locked = useAuthStore((s) => s.isAuthenticated && !!s.data?.locked);
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  return (
    <ConfigProvider theme={widgetTheme(theme)}>
      <AntApp>
        {offlinePageShown(online, pathname) ? <Offline /> : <Outlet />}
        {locked && <LockScreen />}
        <Toaster position="bottom-right" richColors expand duration={3000} theme={theme} />
      </AntApp>
    </ConfigProvider>
  );
}
