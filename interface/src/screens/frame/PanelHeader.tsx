// For pages of a tabbed group: the group's header, room for the page's buttons, and the tabs.
import { LeftOutlined, RightOutlined } from "@ant-design/icons";
import { useNavigate } from "@tanstack/react-router";
import { Button, Dropdown, Flex, Typography } from "antd";
import { useEffect, useRef, useState } from "react";
import { internalPath, type MappedPanel } from "@/rules/panels";
import { iconFor } from "@/ui/icons";
import { PANEL_ACTIONS_ID } from "@/ui/panelSlot";


export function PanelHeader({ panel, narrow }: { panel: MappedPanel; narrow: boolean }) {
  const navigate = useNavigate();
  const parent = panel.parent!;
  const tabs = (parent.children ?? []).filter((c) => internalPath(c.route));
  const strip = useRef<HTMLDivElement>(null);
  const [edges, setEdges] = useState({ left: false, right: false });
  const measure = () => {
    const el = strip.current;
    if (el) setEdges({ left: el.scrollLeft > 0, right: el.scrollLeft + el.clientWidth < el.scrollWidth - 1 });
  };
  useEffect(measure, [tabs.length]);

  return (
    <div style={{ padding: "16px 24px 0", borderBottom: "1px solid rgba(128,128,128,0.2)" }} data-testid="panel-header">
      <Flex justify="space-between" align="center" gap={16}>
        <Flex gap={12} align="center">
          <span style={{ fontSize: 22 }}>{iconFor(parent.icon)}</span>
          <div>
            <Typography.Title level={4} style={{ margin: 0 }}>
              {parent.label}
            </Typography.Title>
            <Typography.Text type="secondary">{parent.sub_label}</Typography.Text>
          </div>
        </Flex>
        <div id={PANEL_ACTIONS_ID} />
      </Flex>
      {narrow ? (
        <Flex align="center" gap={8} style={{ padding: "12px 0" }}>
          <Typography.Text strong style={{ borderBottom: "2px solid #16356d" }}>
            {panel.label}
          </Typography.Text>
          <Dropdown menu={{ items: tabs.map((t) => ({ key: internalPath(t.route)!, label: t.label })), onClick: ({ key }) => void navigate({ to: key }) }}>
            <Button size="small">Switch Tab</Button>
          </Dropdown>
        </Flex>
      ) : (
        <Flex align="center" gap={4}>
          <Button type="text" size="small" icon={<LeftOutlined />} disabled={!edges.left} onClick={() => strip.current?.scrollBy({ left: -200, behavior: "smooth" })} aria-label="Scroll tabs left" />
          <div ref={strip} onScroll={measure} style={{ display: "flex", gap: 20, overflowX: "hidden", flex: 1 }}>
            {tabs.map((t) => {
              const to = internalPath(t.route)!;
              const current = t.uuid === panel.uuid;
              return (
                <a
                  key={t.uuid}
                  href={to}
                  onClick={(e) => {
                    e.preventDefault();
                    void navigate({ to });
                  }}
                  aria-current={current ? "page" : undefined}
                  style={{ padding: "10px 2px", whiteSpace: "nowrap", color: "inherit", fontWeight: current ? 600 : 400, borderBottom: current ? "2px solid #f1581f" : "2px solid transparent" }}
                >
                  {t.label}
                </a>
              );
            })}
          </div>
          <Button type="text" size="small" icon={<RightOutlined />} disabled={!edges.right} onClick={() => strip.current?.scrollBy({ left: 200, behavior: "smooth" })} aria-label="Scroll tabs right" />
        </Flex>
      )}
    </div>
  );
}
