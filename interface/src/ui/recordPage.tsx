// What the set-up pages share: the current panel, the full-width record drawer, the list page.
import { EditOutlined, ExclamationCircleOutlined } from "@ant-design/icons";
import { useQueryClient } from "@tanstack/react-query";
import { useNavigate, useSearch } from "@tanstack/react-router";
import { Alert, Button, Collapse, Drawer, Flex, Grid, Typography } from "antd";
import { Fragment, type ReactNode } from "react";
import { createPortal } from "react-dom";
import { ACTION, permission } from "@/rules/permissions";
import type { RecordPageSearch } from "@/rules/search";
import { isTableQuery } from "@/service/lists";
import { useModuleStore } from "@/stores/module";
import { DataTable } from "./DataTable";
import { Hint } from "./Hint";
import { iconFor } from "./icons";
import { usePanelSlot } from "./panelSlot";

export interface PanelInfo {
  label: string;
  sub_label: string;
  icon?: string | null;
  actions: number[];
}

// The panel of a route from the frame's panel map. Its action codes decide the page's buttons, so
// while the map has not loaded (or failed to) nothing is offered.
export function usePanel(route: string, fallback: Omit<PanelInfo, "actions">): PanelInfo {
  const panels = useModuleStore((s) => s.panels);
  const bare = route.replace(/^\/+|\/+$/g, "");
  const found = (panels?.[bare] ?? panels?.[`/${bare}`] ?? panels?.[`/${bare}/`]) as Partial<PanelInfo> | undefined;
  if (!panels || !found) return { ...fallback, actions: [] };
  return { label: found.label ?? fallback.label, sub_label: found.sub_label ?? fallback.sub_label, icon: found.icon, actions: Array.isArray(found.actions) ? found.actions : [] };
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
        <Flex gap={10} align="center">
          {panel.icon && <span style={{ fontSize: 20, display: "inline-flex" }}>{iconFor(panel.icon)}</span>}
          <Flex vertical>
            <span>{panel.label}</span>
            <Typography.Text type="secondary" style={{ fontSize: 12, fontWeight: 400 }}>
              {panel.sub_label}
            </Typography.Text>
          </Flex>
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

export interface RecordListPageProps {
  route: string;
  fallbackLabel: string;
  // The record's endpoint, ending in "/"; its list is at "list/".
  path: string;
  instructions: string;
  testId: string;
  // The form of the drawer: `uuid` when editing; `onDone` closes the drawer and reloads the table.
  form: (props: { uuid?: string; onDone: () => void }) => ReactNode;
}

// A record page: the panel's name, "Create", the record table with an edit button per row, and
// the drawer form opened by the address's `action` and `uuid`.
export function RecordListPage({ route, fallbackLabel, path, instructions, testId, form }: RecordListPageProps) {
  const search = useSearch({ strict: false }) as RecordPageSearch;
  const navigate = useNavigate();
  const queryClient = useQueryClient();
  const panel = usePanel(route, { label: fallbackLabel, sub_label: "" });
  const slot = usePanelSlot();
  const create = permission(panel.actions, ACTION.CREATE);
  const update = permission(panel.actions, ACTION.UPDATE);
  const open = search.action === "add" || (search.action === "edit" && !!search.uuid);
  const close = () => navigate({ to: ".", search: {} });
  const isTable = isTableQuery(`${path}list/`);
  const reload = () => queryClient.invalidateQueries({ predicate: (q) => isTable(q.queryKey) });

  const createButton = (
    <Hint title={create.tooltip}>
      <Button type="primary" size="large" disabled={!create.allowed} onClick={() => navigate({ to: ".", search: { action: "add" } })}>
        Create
      </Button>
    </Hint>
  );
  return (
    <div style={{ padding: 16 }} data-testid={`${testId}-page`}>
      {/* "Create" goes into the frame's panel header; a page outside a tabbed group has none, so
          it keeps a title row of its own. */}
      {slot ? (
        createPortal(createButton, slot)
      ) : (
        <Flex justify="space-between" align="center" style={{ marginBottom: 12 }}>
          <Typography.Title level={4} style={{ margin: 0 }}>
            {panel.label}
          </Typography.Title>
          {createButton}
        </Flex>
      )}
      <SubLabelNote text={panel.sub_label} />
      <DataTable<{ uuid: string }>
        path={`${path}list/`}
        extraColumns={[
          {
            key: "actions",
            title: "Actions",
            width: 90,
            render: (_: unknown, row) => (
              <Hint title={update.tooltip}>
                <Button type="text" icon={<EditOutlined />} aria-label="Edit" disabled={!update.allowed} onClick={() => navigate({ to: ".", search: { action: "edit", uuid: row.uuid } })} />
              </Hint>
            ),
          },
        ]}
      />
      <RecordDrawer open={open} onClose={close} panel={panel} instructions={instructions} testId={`${testId}-drawer`}>
        {open && <Fragment key={`${search.action}:${search.uuid ?? ""}`}>{form({ uuid: search.action === "edit" ? search.uuid : undefined, onDone: () => (close(), reload()) })}</Fragment>}
      </RecordDrawer>
    </div>
  );
}
