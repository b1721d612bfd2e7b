// The bubble grids: one card per field with its id, system label, size, row labels and the two
// corner bubbles that the next clicks place.
import { DeleteOutlined } from "@ant-design/icons";
import { Button, Card, Flex, Input, InputNumber, Select, Tag, Typography } from "antd";
import { memo, type Dispatch } from "react";
import { canPlace, type DesignerEvent, type DesignerState } from "@/rules/designerState";
import { addGrid, duplicateGridIds, removeGrid, updateGrid, type Corner, type GridEntry } from "@/rules/templateDesign";
import { SYSTEM_LABELS, type SystemLabel } from "@/service/records";
import { DesignField } from "./DesignField";
import { RowLabels } from "./RowLabels";

const TIP = {
  systemLabel: "Marks this grid as a field the system relies on — leave unset for a regular answer field.",
  labels: "One value per row, in order — e.g. digits 0-9",
};

export function GridCards({ state, dispatch }: { state: DesignerState; dispatch: Dispatch<DesignerEvent> }) {
  const { model } = state;
  const clashes = duplicateGridIds(model);
  return (
    <>
      <Typography.Title level={5} style={{ margin: 0 }}>
        Bubble Grids <Tag>{model.grids.length}</Tag>
      </Typography.Title>
      {model.grids.map((g, i) => (
        <GridCard
          key={g.key}
          entry={g}
          number={i + 1}
          dispatch={dispatch}
          aimed={state.target?.kind === "grid" && state.target.key === g.key ? state.target.corner : null}
          placeable={canPlace(state)}
          clash={clashes.includes(g.id)}
        />
      ))}
      <Button type="dashed" onClick={() => dispatch({ type: "edit", change: addGrid })}>
        + Add New Bubble Grid
      </Button>
    </>
  );
}

interface CardProps {
  entry: GridEntry;
  number: number;
  dispatch: Dispatch<DesignerEvent>;
  // The corner the next click on the scan places, if it is one of this grid's.
  aimed: Corner | null;
  // A scan is shown that corners can be placed on.
  placeable: boolean;
  // Another grid has this Field ID.
  clash: boolean;
}

// Drawn again only when its own entry or standing changes, not at every edit of another.
const GridCard = memo(function GridCard({ entry: g, number, dispatch, aimed, placeable, clash }: CardProps) {
  const edit = (patch: Partial<Omit<GridEntry, "key">>) => dispatch({ type: "edit", change: (m) => updateGrid(m, g.key, patch) });
  const size = (v: number | null, key: "columns" | "rows" | "bubble_width") => v !== null && edit({ [key]: v });
  return (
    <Card size="small" data-testid={`grid-${number}`}>
      <Flex justify="space-between" align="center">
        <Typography.Text strong>{number}. Bubble Grid</Typography.Text>
        <Flex gap={4} align="center">
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {g.columns}×{g.rows}
          </Typography.Text>
          <Button size="small" type="text" danger icon={<DeleteOutlined />} aria-label="Remove bubble grid" onClick={() => dispatch({ type: "edit", change: (m) => removeGrid(m, g.key) })} />
        </Flex>
      </Flex>
      <Flex gap={8} style={{ marginTop: 6 }}>
        <DesignField title="Field ID">
          <Input size="small" placeholder="roll_number" value={g.id} status={clash || !g.id ? "error" : undefined} onChange={(e) => edit({ id: e.target.value })} />
        </DesignField>
        <DesignField title="System Label" tip={TIP.systemLabel}>
          <Select<SystemLabel>
            size="small"
            allowClear
            placeholder="None"
            value={g.system_label ?? undefined}
            options={SYSTEM_LABELS.map((l) => ({ value: l.value, label: l.label }))}
            onChange={(v) => edit({ system_label: v ?? null })}
            popupMatchSelectWidth={false}
          />
        </DesignField>
      </Flex>
      {clash && (
        <Typography.Text type="danger" style={{ fontSize: 12 }}>
          Another bubble grid has this Field ID.
        </Typography.Text>
      )}
      <Flex gap={8} style={{ marginTop: 6 }}>
        <DesignField title="Columns">
          <InputNumber size="small" min={1} precision={0} value={g.columns} style={{ width: "100%" }} onChange={(v) => size(v, "columns")} />
        </DesignField>
        <DesignField title="Rows">
          <InputNumber size="small" min={1} precision={0} value={g.rows} style={{ width: "100%" }} onChange={(v) => size(v, "rows")} />
        </DesignField>
        <DesignField title="Bubble W">
          <InputNumber size="small" min={1} value={g.bubble_width} style={{ width: "100%" }} onChange={(v) => size(v, "bubble_width")} />
        </DesignField>
      </Flex>
      <div style={{ marginTop: 6 }}>
        <DesignField title="Row Labels" tip={TIP.labels}>
          <RowLabels grid={g} onChange={(labels) => edit({ labels })} />
        </DesignField>
      </div>
      <Flex gap={8} style={{ marginTop: 8 }}>
        <CornerButton grid={g} corner="topLeft" aimed={aimed === "topLeft"} placeable={placeable} dispatch={dispatch} />
        <CornerButton grid={g} corner="bottomRight" aimed={aimed === "bottomRight"} placeable={placeable} dispatch={dispatch} />
      </Flex>
    </Card>
  );
});

interface CornerProps {
  grid: GridEntry;
  corner: Corner;
  aimed: boolean;
  placeable: boolean;
  dispatch: Dispatch<DesignerEvent>;
}

function CornerButton({ grid: g, corner, aimed, placeable, dispatch }: CornerProps) {
  const name = corner === "topLeft" ? "Top Left" : "Bottom Right";
  if (g[corner] && !aimed) {
    return (
      <Button size="small" danger style={{ flex: 1 }} disabled={!placeable} onClick={() => dispatch({ type: "edit", change: (m) => updateGrid(m, g.key, { [corner]: null }) })}>
        Unset {name}
      </Button>
    );
  }
  return (
    <Button size="small" type="dashed" style={{ flex: 1 }} disabled={!placeable} onClick={() => dispatch({ type: "aim", target: { kind: "grid", key: g.key, corner } })}>
      {aimed ? `Click ${name}…` : `Set ${name}`}
    </Button>
  );
}
