// The scanned first page with what the reading found drawn over it, zoomable, with the other
// pages of the PDF below it.
import { Button, Space, Spin, Switch, Typography, theme } from "antd";
import { itemFiles } from "@/native/itemFolder";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import type { SessionTemplate } from "@/service/records";
import { JUMP_ZOOM, stepZoom } from "@/rules/pageZoom";
import { FIDUCIAL_STROKE, markPlan, tagLines, type MarkPlan } from "@/rules/reviewMarks";
import type { ScanCopy } from "@/rules/scanCopy";
import { pagePreviews } from "./pagePreviews";
import { RemainingPages } from "./RemainingPages";

type Preview = { state: "loading" } | { state: "failed" } | { state: "ready"; url: string };

export function usePagePreview(pdfPath: string): Preview {
  const [preview, setPreview] = useState<{ path: string; value: Preview }>({ path: pdfPath, value: { state: "loading" } });
  useEffect(() => {
    let live = true;
    pagePreviews.get(pdfPath).then(
      (url) => live && setPreview({ path: pdfPath, value: { state: "ready", url } }),
      () => live && setPreview({ path: pdfPath, value: { state: "failed" } }),
    );
    return () => {
      live = false;
    };
  }, [pdfPath]);
  return preview.path === pdfPath ? preview.value : { state: "loading" };
}

function Marks({ plan, width, height }: { plan: MarkPlan; width: number; height: number }) {
  const font = Math.max(16, width / 70);
  const lines = tagLines(plan.boxes, font);
  return (
    <svg
      data-testid="page-marks"
      viewBox={`0 0 ${width} ${height}`}
      style={{ position: "absolute", inset: 0, width: "100%", height: "100%", pointerEvents: "none" }}
    >
      {plan.squares.map((s, i) => (
        <rect key={`f${i}`} x={s.x - s.size / 2} y={s.y - s.size / 2} width={s.size} height={s.size} fill="none" stroke={FIDUCIAL_STROKE} strokeWidth={2} />
      ))}
      {plan.circles.map((c, i) => (
        <circle key={`b${i}`} cx={c.x} cy={c.y} r={c.r} fill="none" stroke={c.stroke} strokeWidth={c.width} />
      ))}
      {plan.boxes.map((b, i) => (
        <g key={`p${i}`} data-testid="problem-box">
          <rect x={b.x} y={b.y} width={b.width} height={b.height} fill="rgba(217, 119, 6, 0.08)" stroke="rgba(217, 119, 6, 0.95)" strokeWidth={2} strokeDasharray="6 4" />
          <text x={b.x} y={b.y - 6 - lines[i]! * (font + 4)} fontSize={font} fontWeight={600} fontFamily="sans-serif" fill="rgb(180, 83, 9)" stroke="white" strokeWidth={3} paintOrder="stroke">
            {b.tag}
          </text>
        </g>
      ))}
    </svg>
  );
}

export function PageView({ copy, template }: { copy: ScanCopy; template: SessionTemplate | null }) {
  const { token } = theme.useToken();
  const pdfPath = itemFiles(copy.dir, copy.itemName).pdf;
  const preview = usePagePreview(pdfPath);
  const [zoom, setZoom] = useState(1);
  const [showMarks, setShowMarks] = useState(true);
  const [natural, setNatural] = useState<{ w: number; h: number } | null>(null);
  const [paneWidth, setPaneWidth] = useState(0);
  const [jump, setJump] = useState(false);
  const pane = useRef<HTMLDivElement>(null);

  // A new copy starts at the pane's width, marks shown.
  const [shownItemName, setShownItemName] = useState(copy.itemName);
  if (shownItemName !== copy.itemName) {
    setShownItemName(copy.itemName);
    setZoom(1);
    setShowMarks(true);
    setNatural(null);
  }

  useLayoutEffect(() => {
    const el = pane.current;
    if (!el) return;
    const measure = () => setPaneWidth(el.clientWidth);
    measure();
    const observer = new ResizeObserver(measure);
    observer.observe(el);
    return () => observer.disconnect();
  }, []);

  const plan = useMemo(() => (copy.result ? markPlan(template, copy.result) : null), [copy.result, template]);
  const marksOn = showMarks && !!copy.result;
  const drawnWidth = Math.max(1, (paneWidth - 2) * zoom);
  const scale = natural ? drawnWidth / natural.w : 1;

  useEffect(() => {
    if (!jump || !natural || !plan?.boxes[0] || !pane.current) return;
    const box = plan.boxes[0];
    const el = pane.current;
    el.scrollLeft = (box.x + box.width / 2) * scale - el.clientWidth / 2;
    el.scrollTop = (box.y + box.height / 2) * scale - el.clientHeight / 2;
    setJump(false);
  }, [jump, natural, plan, scale]);

  return (
    <div style={{ display: "flex", flexDirection: "column", minHeight: 0, height: "100%" }}>
      <Space wrap style={{ marginBottom: 8 }}>
        <Button size="small" aria-label="Zoom out" onClick={() => setZoom((z) => stepZoom(z, -1))} disabled={zoom <= 0.25}>
          −
        </Button>
        <Typography.Text data-testid="zoom" style={{ minWidth: 44, display: "inline-block", textAlign: "center" }}>
          {Math.round(zoom * 100)}%
        </Typography.Text>
        <Button size="small" aria-label="Zoom in" onClick={() => setZoom((z) => stepZoom(z, 1))} disabled={zoom >= 3}>
          +
        </Button>
        <Space size={6}>
          <Switch size="small" checked={marksOn} disabled={!copy.result} onChange={setShowMarks} aria-label="Show detected marks" />
          <Typography.Text>Show detected marks</Typography.Text>
        </Space>
        {plan && plan.boxes.length > 0 && (
          <Button
            size="small"
            disabled={preview.state !== "ready" || !natural}
            onClick={() => {
              setZoom((z) => Math.max(z, JUMP_ZOOM));
              setShowMarks(true);
              setJump(true);
            }}
          >
            Jump to problem
          </Button>
        )}
      </Space>
      <div
        ref={pane}
        data-testid="page-pane"
        style={{
          flex: 1,
          minHeight: 0,
          overflow: "auto",
          border: `1px solid ${token.colorBorderSecondary}`,
          borderRadius: token.borderRadius,
          background: token.colorFillQuaternary,
        }}
      >
        {preview.state === "loading" && (
          <Space style={{ padding: 16 }} data-testid="page-loading">
            <Spin size="small" />
            <Typography.Text type="secondary">Loading page 1… a busy computer can take a while.</Typography.Text>
          </Space>
        )}
        {preview.state === "failed" && <Typography.Text type="danger" style={{ padding: 16, display: "block" }}>Could not show this page.</Typography.Text>}
        {preview.state === "ready" && (
          <div style={{ position: "relative", width: drawnWidth }}>
            <img
              src={preview.url}
              alt={`Page 1 of ${copy.fileName}`}
              data-testid="page-image"
              onLoad={(e) => setNatural({ w: e.currentTarget.naturalWidth, h: e.currentTarget.naturalHeight })}
              style={{ display: "block", width: "100%", background: "white" }}
            />
            {natural && marksOn && plan && <Marks plan={plan} width={natural.w} height={natural.h} />}
          </div>
        )}
        <RemainingPages pdfPath={pdfPath} width={drawnWidth} />
      </div>
    </div>
  );
}
