// What the set-up pages share: the current panel, the full-width record drawer, the leave guard
// and the offline refusal of their forms.
import { ExclamationCircleOutlined } from "@ant-design/icons";
import { useBlocker } from "@tanstack/react-router";
import { Alert, Collapse, Drawer, Flex, Grid, Typography } from "antd";
import type { ReactNode } from "react";
import { toast } from "sonner";
import { useModuleStore } from "@/stores/module";

export interface PanelInfo {
  label: string;
  sub_label: string;
  icon?: string | null;
  actions: number[];
}

// The panel of a route from the frame's panel map. Until the frame has loaded the map, every
// action is offered; the service refuses what the user may not do.
export function usePanel(route: string, fallback: Omit<PanelInfo, "actions">): PanelInfo {
  const panels = useModuleStore((s) => s.panels);
  const bare = route.replace(/^\/+|\/+$/g, "");
  const found = (panels?.[bare] ?? panels?.[`/${bare}`] ?? panels?.[`/${bare}/`]) as Partial<PanelInfo> | undefined;
  if (!panels || !found) return { ...fallback, actions: panels ? [] : [1, 2, 3] };
  return { label: found.label ?? fallback.label, sub_label: found.sub_label ?? fallback.sub_label, icon: found.icon, actions: Array.isArray(found.actions) ? found.actions : [] };
}

export const OFFLINE_TEXT = "You're offline. Check your internet connection and try again.";

// True when the form may be sent; otherwise says why.
export function onlineForSubmit(): boolean {
  if (navigator.onLine) return true;
  toast.error(OFFLINE_TEXT, { id: "form-offline" });
  return false;
}

// Asks before leaving a page whose form has unsaved changes.
export function useLeaveGuard(dirty: boolean) {
  useBlocker({
    shouldBlockFn: ({ current, next }) => dirty && current.pathname !== next.pathname && !window.confirm("You have unsaved changes.\nAre you sure you want to leave this page?"),
    enableBeforeUnload: dirty,
  });
}

export function SubLabelNote({ text }: { text: string }) {
  return text ? <Alert type="warning" showIcon icon={<ExclamationCircleOutlined />} title={text} style={{ marginBottom: 12 }} /> : null;
}

export function RecordDrawer({ open, onClose, panel, instructions, children, testId }: { open: boolean; onClose: () => void; panel: PanelInfo; instructions: string; children: ReactNode; testId?: string }) {
  const wide = Grid.useBreakpoint().lg;
  return (
    <Drawer
      open={open}
      onClose={onClose}
      placement="right"
      size="100%"
      destroyOnHidden
      title={
        <Flex vertical>
          <span>{panel.label}</span>
          <Typography.Text type="secondary" style={{ fontSize: 12, fontWeight: 400 }}>
            {panel.sub_label}
          </Typography.Text>
        </Flex>
      }
    >
      <div data-testid={testId}>
        <SubLabelNote text={panel.sub_label} />
        {wide ? (
          <Flex gap={32} align="flex-start">
            <div style={{ flex: 1, maxWidth: 720 }}>{children}</div>
            <Typography.Paragraph type="secondary" style={{ width: 300 }}>
              {instructions}
            </Typography.Paragraph>
          </Flex>
        ) : (
          <>
            <Collapse ghost items={[{ key: "i", label: "Show form instructions", children: <Typography.Paragraph type="secondary">{instructions}</Typography.Paragraph> }]} />
            {children}
          </>
        )}
      </div>
    </Drawer>
  );
}
