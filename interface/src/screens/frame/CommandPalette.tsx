// The command palette: every page the module grants, found by fuzzy search.
import { useNavigate } from "@tanstack/react-router";
import { Empty, Input, List, Modal, Typography } from "antd";
import { useMemo, useState } from "react";
import { internalPath, paletteEntries, paletteSearch, type Panel } from "@/rules/panels";
import { iconFor } from "@/ui/icons";

export function CommandPalette({ open, tree, onClose }: { open: boolean; tree: Panel[]; onClose(): void }) {
  const navigate = useNavigate();
  const [input, setInput] = useState("");
  const entries = useMemo(() => paletteEntries(tree), [tree]);
  const found = useMemo(() => paletteSearch(entries, input), [entries, input]);
  const [active, setActive] = useState(0);

  const choose = (p: Panel | undefined) => {
    const to = p && internalPath(p.route);
    if (!to) return;
    onClose();
    setInput("");
    void navigate({ to });
  };

  return (
    <Modal open={open} onCancel={onClose} footer={null} closable={false} destroyOnHidden width={560} styles={{ body: { padding: 0 } }} title={null}>
      <div style={{ padding: 12 }}>
        <Input
          autoFocus
          size="large"
          variant="borderless"
          placeholder="Type a command or search..."
          value={input}
          onChange={(e) => {
            setInput(e.target.value);
            setActive(0);
          }}
          onKeyDown={(e) => {
            if (e.key === "ArrowDown") setActive((a) => Math.min(a + 1, found.length - 1));
            else if (e.key === "ArrowUp") setActive((a) => Math.max(a - 1, 0));
            else if (e.key === "Enter") choose(found[active]);
          }}
        />
      </div>
      {found.length ? (
        <List
          style={{ maxHeight: 360, overflow: "auto", padding: "0 8px 8px" }}
          dataSource={found}
          renderItem={(p, i) => (
            <List.Item
              role="option"
              aria-selected={i === active}
              onMouseEnter={() => setActive(i)}
              onClick={() => choose(p)}
              style={{ cursor: "pointer", padding: "8px 12px", borderRadius: 8, background: i === active ? "rgba(22,53,109,0.12)" : undefined }}
            >
              <List.Item.Meta avatar={iconFor(p.icon)} title={p.label} description={p.sub_label ? <Typography.Text type="secondary">{p.sub_label}</Typography.Text> : null} />
            </List.Item>
          )}
        />
      ) : (
        <Empty image={Empty.PRESENTED_IMAGE_SIMPLE} description="No results found." style={{ paddingBottom: 16 }} />
      )}
    </Modal>
  );
}
