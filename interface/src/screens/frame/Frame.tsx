// The signed-in frame: side bar (a sheet on narrow windows), top bar, the tabbed group's header
// and the page.
import { MenuOutlined } from "@ant-design/icons";
import { Outlet, useRouterState } from "@tanstack/react-router";
import { Button, Drawer, Flex, Tag, theme as antdTheme } from "antd";
import { useEffect, useState } from "react";
import { clientBaseUrl } from "@/service";
import { track } from "@/service/analytics";
import { currentPanel, environmentBadge } from "@/rules/panels";
import { useAuthStore } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";
import { useSideBarStore } from "@/stores/sideBar";
import { CommandPalette } from "./CommandPalette";
import { HelpGuide } from "./HelpGuide";
import { NotificationsButton } from "./Notifications";
import { PanelHeader } from "./PanelHeader";
import { useModulesAndPanels } from "./queries";
import { SettingsButton } from "./Settings";
import { SideBar } from "./SideBar";
import "./frame.css";

const NARROW = "(max-width: 767px)";

function useNarrow(): boolean {
  const [narrow, setNarrow] = useState(() => window.matchMedia(NARROW).matches);
  useEffect(() => {
    const mq = window.matchMedia(NARROW);
    const on = () => setNarrow(mq.matches);
    mq.addEventListener("change", on);
    return () => mq.removeEventListener("change", on);
  }, []);
  return narrow;
}

export function Frame() {
  const { token } = antdTheme.useToken();
  const tree = useModulesAndPanels();
  const panels = useModuleStore((s) => s.panels);
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const uuid = useAuthStore((s) => s.data?.uuid);
  const narrow = useNarrow();
  const folded = useSideBarStore((s) => s.folded);
  // The sheet (narrow windows) is open on the address it was opened on: any navigation closes it,
  // whether by menu, module switcher, logo or palette.
  const [sheetAt, setSheetAt] = useState<string | null>(null);
  const sheet = sheetAt === pathname;
  const setSheet = (open: boolean) => setSheetAt(open ? pathname : null);
  const [palette, setPalette] = useState(false);
  const panel = currentPanel(panels, pathname);
  const badge = environmentBadge(clientBaseUrl());

  useEffect(() => {
    if (uuid) track.identify({ uuid });
  }, [uuid]);
  useEffect(() => {
    const onKey = (e: KeyboardEvent) => {
      if (!(e.metaKey || e.ctrlKey) || e.altKey) return;
      const key = e.key.toLowerCase();
      if (key === "b") {
        e.preventDefault();
        if (narrow) setSheetAt((at) => (at === pathname ? null : pathname));
        else useSideBarStore.getState().toggle();
      } else if (key === "k") {
        e.preventDefault();
        setPalette((p) => !p);
      }
    };
    window.addEventListener("keydown", onKey);
    return () => window.removeEventListener("keydown", onKey);
  }, [narrow, pathname]);

  const bar = <SideBar tree={tree} folded={!narrow && folded} onPalette={() => setPalette(true)} onFold={narrow ? undefined : () => useSideBarStore.getState().toggle()} />;
  return (
    // Pinned table cells on the page's own ground paint that ground under them.
    <div className="frame" data-testid="signed-in-frame" style={{ background: token.colorBgLayout, color: token.colorText, ["--page-ground" as string]: token.colorBgLayout }}>
      {!narrow && (
        <aside className="frame-side" style={{ width: folded ? "3rem" : "18rem", background: token.colorBgContainer, borderColor: token.colorBorderSecondary }}>
          {bar}
        </aside>
      )}
      {narrow && (
        <Drawer open={sheet} placement="left" size={288} onClose={() => setSheet(false)} closable={false} styles={{ body: { padding: 0 } }}>
          {bar}
        </Drawer>
      )}
      <div className="frame-main">
        <header className="frame-top" style={{ background: token.colorBgContainer, borderColor: token.colorBorderSecondary }}>
          {narrow && <Button type="text" icon={<MenuOutlined />} onClick={() => setSheet(true)} aria-label="Open side bar" />}
          <Flex align="center" gap={8} style={{ marginLeft: "auto" }}>
            {badge && (
              <Tag color={badge.color} data-testid="environment-badge">
                <span className={badge.pulse ? "frame-dot frame-dot-pulse" : "frame-dot"} /> {badge.text}
              </Tag>
            )}
            <HelpGuide panel={panel} />
            <SettingsButton />
            <NotificationsButton />
          </Flex>
        </header>
        {panel?.isTabbedLayout && <PanelHeader panel={panel} narrow={narrow} />}
        <main className="frame-page">
          <Outlet />
        </main>
      </div>
      <CommandPalette open={palette} tree={tree} onClose={() => setPalette(false)} />
    </div>
  );
}
