// The fiducials: one card per marker with its name, search radius and point, and the button that
// aims the next click at it.
import { DeleteOutlined, LoadingOutlined } from "@ant-design/icons";
import { Alert, Button, Card, Flex, Input, InputNumber, Tag, Typography } from "antd";
import { memo, type Dispatch } from "react";
import { canPlace, type DesignerEvent, type DesignerState } from "@/rules/designerState";
import { duplicateFiducialIds, removeFiducial, updateFiducial, type FiducialEntry } from "@/rules/templateDesign";
import { TARGET_COLOUR } from "@/rules/templateDrawing";
import { DesignField } from "./DesignField";

export function FiducialCards({ state, dispatch }: { state: DesignerState; dispatch: Dispatch<DesignerEvent> }) {
  const { model, detecting } = state;
  const same = duplicateFiducialIds(model);
  return (
    <>
      <Typography.Title level={5} style={{ margin: 0 }}>
        Fiducials <Tag>{model.fiducials.length}</Tag>
      </Typography.Title>
      {model.fiducials.map((f, i) => (
        <FiducialCard
          key={f.key}
          entry={f}
          number={i + 1}
          dispatch={dispatch}
          aimed={state.target?.kind === "fiducial" && state.target.key === f.key}
          busy={detecting === f.key}
          locked={!canPlace(state) || detecting !== null}
          named={same.includes(f.id)}
        />
      ))}
      <Button type="dashed" disabled={detecting !== null} onClick={() => dispatch({ type: "addFiducial" })}>
        + Add New Fiducial
      </Button>
      {same.length > 0 && <Alert type="warning" showIcon title={`Two fiducials are named ${same.join(", ")}.`} />}
    </>
  );
}

interface CardProps {
  entry: FiducialEntry;
  number: number;
  dispatch: Dispatch<DesignerEvent>;
  // The next click on the scan places this fiducial.
  aimed: boolean;
  // Its marker is being looked for.
  busy: boolean;
  // No point can be placed or removed now.
  locked: boolean;
  // Another fiducial has this name.
  named: boolean;
}

// Drawn again only when its own entry or standing changes, not at every edit of another.
const FiducialCard = memo(function FiducialCard({ entry: f, number, dispatch, aimed, busy, locked, named }: CardProps) {
  const edit = (patch: Partial<Omit<FiducialEntry, "key">>) => dispatch({ type: "edit", change: (m) => updateFiducial(m, f.key, patch) });
  return (
    <Card size="small" data-testid={`fiducial-${number}`} style={aimed ? { borderColor: TARGET_COLOUR } : undefined}>
      <Flex justify="space-between" align="center">
        <Typography.Text strong>{number}. Fiducial</Typography.Text>
        <Flex gap={4} align="center">
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {f.point ? `x ${Math.round(f.point.x)} · y ${Math.round(f.point.y)}` : "no point"}
          </Typography.Text>
          <Button size="small" type="text" danger icon={<DeleteOutlined />} aria-label="Remove fiducial" onClick={() => dispatch({ type: "edit", change: (m) => removeFiducial(m, f.key) })} />
        </Flex>
      </Flex>
      <Flex gap={8} style={{ marginTop: 6 }}>
        <DesignField title="Name">
          <Input size="small" value={f.id} status={named ? "warning" : undefined} onChange={(e) => edit({ id: e.target.value })} />
        </DesignField>
        <DesignField title="Error Zone (px)">
          <InputNumber size="small" min={1} value={f.error_zone} style={{ width: "100%" }} onChange={(v) => v !== null && edit({ error_zone: v })} />
        </DesignField>
      </Flex>
      <div style={{ marginTop: 8 }}>
        {busy ? (
          <Button size="small" block disabled icon={<LoadingOutlined />}>
            Detecting…
          </Button>
        ) : f.point && !aimed ? (
          <Button size="small" block danger disabled={locked} onClick={() => edit({ point: null })}>
            Remove Point
          </Button>
        ) : (
          <Button size="small" block type="dashed" disabled={locked} onClick={() => dispatch({ type: "aim", target: { kind: "fiducial", key: f.key } })}>
            {aimed ? "Click on the Scan…" : "Set Point"}
          </Button>
        )}
      </div>
    </Card>
  );
});
