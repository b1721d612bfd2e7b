// Around every route: widget theme, toasts, the offline page and the lock-screen cover.
import { Outlet, useRouterState } from "@tanstack/react-router";
import { App as AntApp, ConfigProvider } from "antd";
import { Toaster } from "sonner";
import { offlinePageShown } from "@/rules/guards";
import { Offline } from "@/screens/offline/Offline";
import { useThemeStore } from "@/stores/theme";
import { widgetTheme } from "@/ui/theme";
import { useOnline } from "@/ui/useOnline";

export function RootView() {
  const theme = useThemeStore((s) => s.theme);
  const online = useOnline();
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  return (
    <ConfigProvider theme={widgetTheme(theme)}>
      <AntApp>
        {offlinePageShown(online, pathname) ? <Offline /> : <Outlet />}
        <Toaster position="bottom-right" richColors expand duration={3000} theme={theme} />
      </AntApp>
    </ConfigProvider>
  );
}
