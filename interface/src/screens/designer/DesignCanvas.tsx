// The reference scan with the design drawn over it; a click places the aimed-at point, a fiducial
// snapped to the printed marker near the click.
import { FilePdfOutlined } from "@ant-design/icons";
import { Alert, Button, Empty, Flex, Spin, Typography, theme as antdTheme } from "antd";
import { useEffect, useRef, type Dispatch, type MouseEvent, type RefObject } from "react";
import { refineMarkerPoint } from "@/native";
import type { DesignerEvent, DesignerState, SnapOutcome } from "@/rules/designerState";
import { clickToImage, drawPlan } from "@/rules/templateDrawing";
import { paintCanvas } from "./paintCanvas";
import type { ReferenceScan } from "./useReferenceScan";

interface Props {
  state: DesignerState;
  dispatch: Dispatch<DesignerEvent>;
  scan: ReferenceScan;
  // The scrolled area the scan is shown in.
  space: RefObject<HTMLDivElement | null>;
  onFit: () => void;
}

export function DesignCanvas({ state, dispatch, scan, space, onFit }: Props) {
  const { token } = antdTheme.useToken();
  const canvasRef = useRef<HTMLCanvasElement>(null);
  const { model, target, detecting, pdfPath, zoom } = state;

  useEffect(() => {
    if (canvasRef.current) paintCanvas(canvasRef.current, scan.image, drawPlan(model, target));
  }, [scan.image, model, target]);

  // A scan wider than the space it is shown in (a 300 dpi page is 2480 px) opens whole.
  useEffect(() => {
    const room = space.current?.clientWidth ?? 0;
    if (scan.image && room > 0 && scan.image.naturalWidth > room) onFit();
    // Once per image shown; the fit reads the space as it is then.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [scan.image]);

  async function place(e: MouseEvent<HTMLCanvasElement>) {
    if (!target || detecting !== null || !canvasRef.current) return;
    const click = clickToImage(e.clientX, e.clientY, canvasRef.current.getBoundingClientRect(), model.image);
    if (target.kind === "grid") {
      dispatch({ type: "cornerPlaced", key: target.key, corner: target.corner, point: click });
      return;
    }
    const entry = model.fiducials.find((f) => f.key === target.key);
    if (!entry) {
      dispatch({ type: "aim", target: null });
      return;
    }
    dispatch({ type: "snapStarted", key: entry.key });
    const outcome: SnapOutcome = await refineMarkerPoint(pdfPath, click.x, click.y, entry.error_zone).then(
      (point) => ({ kind: "point", point }),
      (error: unknown) => ({ kind: "error", error: String(error) }),
    );
    dispatch({ type: "snapAnswered", request: { key: entry.key, pdfPath, click }, outcome });
  }

  const cursor = detecting !== null ? "wait" : target ? "crosshair" : "default";
  return (
    <div ref={space} style={{ flex: 1, overflow: "auto", background: token.colorFillTertiary, position: "relative" }}>
      {!pdfPath ? (
        <NoScan stored={model.frame !== null && model.fiducials.length + model.grids.length > 0} onChoose={scan.choose} />
      ) : scan.preview.isError ? (
        <Flex align="center" justify="center" style={{ height: "100%", padding: 24 }}>
          <Alert type="error" showIcon title={`Failed to load scan: ${String(scan.preview.error)}`} />
        </Flex>
      ) : !scan.loaded ? (
        <Flex vertical gap={8} align="center" justify="center" style={{ height: "100%" }}>
          <Spin />
          <Typography.Text type="secondary">Loading scan…</Typography.Text>
        </Flex>
      ) : null}
      <canvas
        ref={canvasRef}
        data-testid="designer-canvas"
        width={model.image.width}
        height={model.image.height}
        onClick={place}
        style={{ display: scan.loaded ? "block" : "none", width: model.image.width * zoom, cursor, margin: "0 auto", border: 0, padding: 0 }}
      />
    </div>
  );
}

// Points already placed are kept without a scan (a stored template opens so); a new design starts
// from one.
function NoScan({ stored, onChoose }: { stored: boolean; onChoose: () => void }) {
  const { token } = antdTheme.useToken();
  const text = stored
    ? "The template's points are kept as placed: names, sizes and masking can be changed and saved without a scan. Load a scan of an unfilled answer sheet of this format to see the points on the page or to move them; that scan also becomes the new blank page."
    : "Load a scan of an unfilled answer sheet of this format. Its first page becomes the reference sheet for fiducials and bubble grids, and the blank page every scanned copy is compared with.";
  return (
    <Flex vertical align="center" justify="center" style={{ height: "100%", padding: 24 }}>
      <Empty
        image={<FilePdfOutlined style={{ fontSize: 56, color: token.colorTextTertiary }} />}
        description={
          <Typography.Paragraph type="secondary" style={{ maxWidth: 420 }}>
            {text}
          </Typography.Paragraph>
        }
      >
        <Button type={stored ? "default" : "primary"} size="large" onClick={onChoose}>
          {stored ? "Select a Scan PDF" : "Select a Scan PDF to Begin"}
        </Button>
      </Empty>
    </Flex>
  );
}
