// The designer's tool row: the reference scan, the zoom, Clear, and Save with why it cannot be
// pressed yet.
import { FilePdfOutlined, ZoomInOutlined, ZoomOutOutlined } from "@ant-design/icons";
import { Button, Flex, Tag, Tooltip, Typography, theme as antdTheme } from "antd";
import type { Dispatch } from "react";
import type { DesignerEvent, DesignerState } from "@/rules/designerState";
import { fileNameOf } from "@/rules/templateDrawing";
import type { ReferenceScan } from "./useReferenceScan";

interface Props {
  state: DesignerState;
  dispatch: Dispatch<DesignerEvent>;
  scan: ReferenceScan;
  // What still stands in the way of Save; empty when it can be pressed.
  problems: string[];
  onFit: () => void;
  onSave: () => void;
}

export function DesignToolbar({ state, dispatch, scan, problems, onFit, onSave }: Props) {
  const { token } = antdTheme.useToken();
  return (
    <Flex gap={8} align="center" wrap style={{ padding: "8px 12px", borderBottom: `1px solid ${token.colorBorderSecondary}` }}>
      <Button icon={<FilePdfOutlined />} onClick={scan.choose}>
        Select Scan PDF
      </Button>
      {state.pdfPath && (
        <Tag closable onClose={scan.forget} style={{ maxWidth: 260, overflow: "hidden", textOverflow: "ellipsis" }}>
          {fileNameOf(state.pdfPath)}
        </Tag>
      )}
      <Button icon={<ZoomOutOutlined />} aria-label="Zoom out" onClick={() => dispatch({ type: "zoom", direction: -1 })} />
      <Typography.Text style={{ minWidth: 44, textAlign: "center" }}>{Math.round(state.zoom * 100)}%</Typography.Text>
      <Button icon={<ZoomInOutlined />} aria-label="Zoom in" onClick={() => dispatch({ type: "zoom", direction: 1 })} />
      <Button disabled={!scan.loaded} onClick={onFit}>
        Fit Width
      </Button>
      <Button onClick={() => dispatch({ type: "clear" })}>Clear</Button>
      <span style={{ flex: 1 }} />
      <Tooltip title={problems.length > 0 ? `Save needs: ${problems.join(" ")}` : undefined} placement="bottomRight">
        <Button type="primary" disabled={problems.length > 0} onClick={onSave}>
          Save
        </Button>
      </Tooltip>
    </Flex>
  );
}
