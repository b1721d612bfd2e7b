// The side bar: logo, module switcher, the module's menu, social links, the palette button and
// the user menu.
import { DownOutlined, MenuFoldOutlined, MenuUnfoldOutlined, SearchOutlined } from "@ant-design/icons";
import { Link, useNavigate, useRouterState } from "@tanstack/react-router";
import { Button, Empty, Flex, Input, Menu, Modal, Tooltip, Typography, type MenuProps } from "antd";
import { useMemo, useState } from "react";
import { opener } from "@/native";
import { modulesOf } from "@/rules/guards";
import { externalUrl, linkHighlighted, menuEntries, type MenuEntry, type Panel } from "@/rules/panels";
import { useAuthStore } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";
import { useThemeStore } from "@/stores/theme";
import { logoFor, organisation } from "@/ui/organisation";
import { iconFor } from "@/ui/icons";
import { usePrefetchPanels } from "./queries";
import { UserMenu } from "./UserMenu";

const SOCIAL = [
  { key: "organization_facebook_link", icon: "/svg/facebook.svg", name: "Facebook" },
  { key: "organization_instagram_link", icon: "/svg/instagram.svg", name: "Instagram" },
  { key: "organization_x_link", icon: "/images/x.png", name: "X" },
  { key: "organization_linkedin_link", icon: "/svg/linkedin.svg", name: "LinkedIn" },
  { key: "organization_youtube_link", icon: "/svg/youtube.svg", name: "YouTube" },
] as const;

function ModuleSwitcher({ folded }: { folded: boolean }) {
  const auth = useAuthStore();
  const selected = useModuleStore((s) => s.selectedModule);
  const prefetch = usePrefetchPanels();
  const [open, setOpen] = useState(false);
  const [search, setSearch] = useState("");
  const modules = modulesOf(auth).filter((m) => m.module_label.toLowerCase().includes(search.trim().toLowerCase()));
  return (
    <>
      <Button block={!folded} type="text" onClick={() => setOpen(true)} style={{ height: 48, justifyContent: "flex-start", padding: folded ? 0 : "4px 8px" }}>
        <Flex align="center" gap={10} style={{ width: "100%" }}>
          <span style={{ fontSize: 18 }}>{iconFor(selected?.logo)}</span>
          {!folded && (
            <>
              <Flex vertical align="start" style={{ flex: 1, minWidth: 0, lineHeight: 1.2 }}>
                <Typography.Text strong ellipsis>
                  {selected?.module_label ?? "Select"}
                </Typography.Text>
                <Typography.Text type="secondary" style={{ fontSize: 12 }}>
                  Module
                </Typography.Text>
              </Flex>
              <DownOutlined style={{ fontSize: 10 }} />
            </>
          )}
        </Flex>
      </Button>
      <Modal open={open} title="Modules" footer={null} onCancel={() => setOpen(false)} width={560}>
        <Input.Search placeholder="Search modules..." allowClear value={search} onChange={(e) => setSearch(e.target.value)} style={{ marginBottom: 16 }} />
        {modules.length ? (
          <div style={{ display: "grid", gridTemplateColumns: "repeat(4, 1fr)", gap: 12 }}>
            {modules.map((m) => (
              <Link key={m.uuid} to={`/${m.base_route}` as "/"} onMouseEnter={() => prefetch(m.uuid)} onClick={() => setOpen(false)} style={{ textAlign: "center" }}>
                <Flex vertical align="center" gap={6} style={{ padding: 12, borderRadius: 8, border: "1px solid rgba(128,128,128,0.25)" }}>
                  <span style={{ fontSize: 24 }}>{iconFor(m.logo)}</span>
                  <Typography.Text ellipsis style={{ maxWidth: "100%" }}>
                    {m.module_label}
                  </Typography.Text>
                </Flex>
              </Link>
            ))}
          </div>
        ) : (
          <Empty description="No modules found" image={Empty.PRESENTED_IMAGE_SIMPLE} />
        )}
      </Modal>
    </>
  );
}

type Item = Required<MenuProps>["items"][number];

function toItems(entries: MenuEntry[]): Item[] {
  return entries.map((e) =>
    e.kind === "group"
      ? { key: `group:${e.panel.uuid}`, icon: iconFor(e.panel.icon), label: e.panel.label, children: toItems(e.children) }
      : { key: e.to, icon: iconFor(e.panel.icon), label: e.panel.label },
  );
}

function linksOf(entries: MenuEntry[]): string[] {
  return entries.flatMap((e) => (e.kind === "group" ? linksOf(e.children) : [e.to]));
}

// `onFold`: the fold button, on wide windows only.
export function SideBar({ tree, folded, onPalette, onFold }: { tree: Panel[]; folded: boolean; onPalette(): void; onFold?(): void }) {
  const theme = useThemeStore((s) => s.theme);
  const selected = useModuleStore((s) => s.selectedModule);
  const pathname = useRouterState({ select: (s) => s.location.pathname });
  const navigate = useNavigate();
  const entries = useMemo(() => menuEntries(tree), [tree]);
  const highlighted = linksOf(entries).filter((to) => linkHighlighted(to, pathname));

  return (
    <Flex vertical style={{ height: "100%" }} data-testid="side-bar">
      <Flex vertical={folded} align="center" justify="space-between" gap={4} style={{ minHeight: 56, padding: folded ? "12px 8px 4px" : "0 8px 0 16px" }}>
        <Link to={(selected ? `/${selected.base_route}` : "/") as "/"}>
          <img src={logoFor(theme)} alt="Organization Logo" style={{ height: 32, width: folded ? 32 : "auto", maxWidth: 160, objectFit: "contain" }} />
        </Link>
        {onFold && <Button type="text" icon={folded ? <MenuUnfoldOutlined /> : <MenuFoldOutlined />} onClick={onFold} aria-label={folded ? "Unfold side bar" : "Fold side bar"} />}
      </Flex>
      <div style={{ padding: folded ? "0 8px" : "0 8px 8px" }}>
        <ModuleSwitcher folded={folded} />
      </div>
      <div style={{ flex: 1, overflow: "auto" }}>
        <Menu
          mode="inline"
          inlineCollapsed={folded}
          selectedKeys={highlighted}
          items={toItems(entries)}
          style={{ borderInlineEnd: 0, background: "transparent" }}
          onClick={({ key }) => {
            if (!key.startsWith("group:")) {
              void navigate({ to: key });
            }
          }}
        />
      </div>
      {!folded && (
        <Flex gap={10} justify="center" style={{ padding: 8 }}>
          {SOCIAL.map((s) => {
            const url = externalUrl(organisation[s.key]);
            return url ? (
              <Tooltip key={s.key} title={s.name}>
                <Button type="text" size="small" onClick={() => void opener.openUrl(url)} icon={<img src={s.icon} alt={s.name} width={16} height={16} />} />
              </Tooltip>
            ) : null;
          })}
        </Flex>
      )}
      <div style={{ padding: 8 }}>
        <Button block type="default" icon={<SearchOutlined />} onClick={onPalette} style={{ justifyContent: folded ? "center" : "flex-start", marginBottom: 8 }}>
          {!folded && (
            <Flex justify="space-between" style={{ flex: 1 }}>
              <span>Search</span>
              <Typography.Text type="secondary" keyboard style={{ fontSize: 11 }}>
                Ctrl K
              </Typography.Text>
            </Flex>
          )}
        </Button>
        <UserMenu folded={folded} />
      </div>
    </Flex>
  );
}
