// The template designer: a reference scan on a canvas, fiducials snapped to printed markers, the
// corners of bubble grids, the masking values; it reports the assembled template and the reference
// image to its host.
import { DeleteOutlined, FilePdfOutlined, InfoCircleOutlined, LoadingOutlined, ZoomInOutlined, ZoomOutOutlined } from "@ant-design/icons";
import { useQuery } from "@tanstack/react-query";
import { Alert, App, Button, Card, Empty, Flex, Input, InputNumber, Select, Spin, Switch, Tag, Tooltip, Typography, theme as antdTheme } from "antd";
import { forwardRef, useEffect, useImperativeHandle, useMemo, useRef, useState, type MouseEvent, type ReactNode } from "react";
import { dialog, getPagePreview, refineMarkerPoint } from "@/native";
import { SYSTEM_LABELS, type PolicyTemplate, type SystemLabel } from "@/service/records";
import {
  addFiducial,
  addGrid,
  addLabel,
  adoptImage,
  applySnap,
  assemble,
  canRescale,
  clearEntries,
  clickToImage,
  drawPlan,
  dropImage,
  duplicateFiducialIds,
  fileNameOf,
  fromPolicyTemplate,
  placementPrompt,
  progressText,
  removeFiducial,
  removeGrid,
  rescaleToImage,
  setBCopy,
  stepZoom,
  templateProblems,
  updateFiducial,
  updateGrid,
  type Corner,
  type DesignModel,
  type FiducialEntry,
  type GridEntry,
  type Shape,
  type SnapRequest,
  type Target,
} from "@/rules/templateDesign";

export interface TemplateDesignerProps {
  initial: PolicyTemplate | null;
  onChange: (template: PolicyTemplate | null) => void;
  onBlankPageChange: (base64Png: string | null) => void;
  onSave: () => void;
}

export interface TemplateDesignerHandle {
  // The host is about to hide the designer: true when it may. With changes since the last Save,
  // the person is asked; throwing them away brings back the template as last saved.
  close(): Promise<boolean>;
}

// What "Save" last kept (the designer as first opened, before any Save).
interface Kept {
  model: DesignModel;
  pdfPath: string;
  image: HTMLImageElement | null;
  blank: string | null;
}

const TIP = {
  pagesToMask: "Number of leading pages fully blanked on mask — replaces the old always-page-1-only behavior.",
  totalSheets: "Minimum expected page count of one scanned pdf (A + all B copies). Extra pages are fine — fewer flags the scan for review. Leave blank to skip this check.",
  fraction: "Fraction of the page height blanked on the first page of every B copy block — e.g. 0.5 masks 50% of the page.",
  perBCopy: "Pages spanned by one repeating B copy block — the pdf pattern is A, then repeating blocks of this many pages each.",
  systemLabel: "Marks this grid as a field the system relies on — leave unset for a regular answer field.",
  labels: "One value per row, in order — e.g. digits 0-9",
};

function paint(canvas: HTMLCanvasElement, image: HTMLImageElement | null, shapes: Shape[]) {
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  if (image) ctx.drawImage(image, 0, 0);
  for (const s of shapes) {
    ctx.strokeStyle = s.colour;
    ctx.fillStyle = s.colour;
    ctx.setLineDash(s.kind === "circle" && s.dash ? s.dash : []);
    if (s.kind === "circle") {
      ctx.lineWidth = s.width;
      ctx.beginPath();
      ctx.arc(s.x, s.y, s.r, 0, Math.PI * 2);
      ctx.stroke();
    } else if (s.kind === "rect") {
      ctx.lineWidth = s.width;
      ctx.strokeRect(s.x, s.y, s.w, s.h);
    } else {
      ctx.font = s.font;
      ctx.fillText(s.text, s.x, s.y);
    }
  }
  ctx.setLineDash([]);
}

const label = (text: string, tip?: string) => (
  <Typography.Text type="secondary" style={{ fontSize: 12 }}>
    {text}
    {tip && (
      <Tooltip title={tip}>
        <InfoCircleOutlined style={{ marginLeft: 4 }} />
      </Tooltip>
    )}
  </Typography.Text>
);

function Field({ title, tip, children }: { title: string; tip?: string; children: ReactNode }) {
  return (
    <label style={{ display: "flex", flexDirection: "column", gap: 2, flex: 1, minWidth: 0 }}>
      {label(title, tip)}
      {children}
    </label>
  );
}

const whole = (v: number | null) => (v === null ? null : Math.trunc(v));

export const TemplateDesigner = forwardRef<TemplateDesignerHandle, TemplateDesignerProps>(function TemplateDesigner(
  { initial, onChange, onBlankPageChange, onSave },
  ref,
) {
  const { token } = antdTheme.useToken();
  const { modal } = App.useApp();
  const [model, setModel] = useState<DesignModel>(() => fromPolicyTemplate(initial));
  const [pdfPath, setPdfPath] = useState("");
  const [zoom, setZoom] = useState(1);
  const [target, setTarget] = useState<Target>(null);
  const [detecting, setDetecting] = useState<number | null>(null);
  const [message, setMessage] = useState<string | null>(null);
  const [image, setImage] = useState<HTMLImageElement | null>(null);
  const canvasRef = useRef<HTMLCanvasElement>(null);
  // The reference a late snap reply is checked against.
  const pathRef = useRef(pdfPath);
  useEffect(() => {
    pathRef.current = pdfPath;
  }, [pdfPath]);

  const preview = useQuery({
    queryKey: ["digital-evaluation-page-preview", pdfPath],
    queryFn: () => getPagePreview(pdfPath),
    enabled: pdfPath !== "",
    staleTime: Infinity,
    retry: false,
  });

  // A loaded preview becomes the reference image: its size is the page size, its text the blank.
  useEffect(() => {
    if (!preview.data) return;
    let live = true;
    const img = new Image();
    img.onload = () => {
      if (!live) return;
      setImage(img);
      setModel((m) => {
        const adopted = adoptImage(m, img.naturalWidth, img.naturalHeight);
        if (adopted.message) setMessage(adopted.message);
        return adopted.model;
      });
      onBlankPageChange(preview.data);
    };
    img.src = `data:image/png;base64,${preview.data}`;
    return () => {
      live = false;
    };
    // The host's callback may change identity on every render; the image changes only with the data.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [preview.data]);

  // A scan of the same sheet at another size: the template moves onto it only if the person says so.
  const asked = useRef("");
  const rescalable = canRescale(model);
  const shown = `${pdfPath}:${model.image.width}×${model.image.height}`;
  useEffect(() => {
    if (!image || !rescalable || asked.current === shown) return;
    asked.current = shown;
    const { frame, image: size } = model;
    modal.confirm({
      title: "Rescale the template to this scan?",
      content: `This scan is ${size.width}×${size.height} px; the template was drawn on ${frame!.width}×${frame!.height} px. Rescaling moves every point, error zone and bubble width onto this scan.`,
      okText: "Rescale",
      cancelText: "Keep as drawn",
      onOk: rescale,
    });
    // Asked once per loaded image; the model is read as it is when the image arrives.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [image, rescalable, shown]);

  function rescale() {
    setModel((m) => {
      const applied = rescaleToImage(m);
      if (applied.message) setMessage(applied.message);
      return applied.model;
    });
  }

  const kept = useRef<Kept>({ model, pdfPath, image, blank: null });
  const changed = () => pdfPath !== kept.current.pdfPath || JSON.stringify(model) !== JSON.stringify(kept.current.model);
  function save() {
    kept.current = { model, pdfPath, image, blank: preview.data ?? null };
    onSave();
  }
  function throwAway() {
    const k = kept.current;
    asked.current = "";
    pathRef.current = k.pdfPath;
    setPdfPath(k.pdfPath);
    setImage(k.image);
    setModel(k.model);
    setTarget(null);
    setMessage(null);
    onBlankPageChange(k.blank);
  }
  useImperativeHandle(ref, () => ({
    close: () =>
      !changed()
        ? Promise.resolve(true)
        : new Promise<boolean>((resolve) => {
            modal.confirm({
              title: "Discard the changes to the template?",
              content: "The template goes back to how it was when you last pressed Save.",
              okText: "Discard changes",
              okButtonProps: { danger: true },
              cancelText: "Keep editing",
              onOk: () => {
                throwAway();
                resolve(true);
              },
              onCancel: () => resolve(false),
            });
          }),
  }));

  const assembled = useMemo(() => assemble(model), [model]);
  const reported = useRef<string | undefined>(undefined);
  useEffect(() => {
    const text = JSON.stringify(assembled);
    if (reported.current === text) return;
    reported.current = text;
    onChange(assembled);
  }, [assembled, onChange]);

  useEffect(() => {
    if (canvasRef.current) paint(canvasRef.current, image, drawPlan(model, target));
  }, [image, model, target]);

  const loaded = pdfPath !== "" && image !== null && model.image.width > 0;
  const refused = model.frameRefusal !== null;

  async function choosePdf() {
    const chosen = await dialog.open({ filters: [{ name: "PDF", extensions: ["pdf"] }] }).catch(() => null);
    if (!chosen) return;
    setImage(null);
    setModel((m) => dropImage(m));
    pathRef.current = chosen;
    setPdfPath(chosen);
    setMessage(null);
    setTarget(null);
  }

  function forgetPdf() {
    pathRef.current = "";
    setPdfPath("");
    setImage(null);
    setTarget(null);
    setModel((m) => dropImage(m));
    onBlankPageChange(null);
  }

  async function onCanvasClick(e: MouseEvent<HTMLCanvasElement>) {
    if (!target || detecting !== null || !canvasRef.current) return;
    const click = clickToImage(e.clientX, e.clientY, canvasRef.current.getBoundingClientRect(), model.image);
    setTarget(null);
    if (target.kind === "grid") {
      setModel((m) => updateGrid(m, target.key, { [target.corner]: click }));
      return;
    }
    const entry = model.fiducials.find((f) => f.key === target.key);
    if (!entry) return;
    const req: SnapRequest = { key: entry.key, pdfPath, click };
    setDetecting(entry.key);
    const outcome = await refineMarkerPoint(pdfPath, click.x, click.y, entry.error_zone).then(
      (point) => ({ kind: "point" as const, point }),
      (error: unknown) => ({ kind: "error" as const, error: String(error) }),
    );
    setDetecting(null);
    setModel((m) => {
      const applied = applySnap(m, pathRef.current, req, outcome);
      if (!applied) return m;
      setMessage(applied.message);
      return applied.model;
    });
  }

  function newFiducial() {
    const [next, key] = addFiducial(model);
    setModel(next);
    if (loaded && !refused) setTarget({ kind: "fiducial", key });
  }

  const problems = loaded ? templateProblems(model) : [];
  const sameFiducials = duplicateFiducialIds(model);
  const prompt = placementPrompt(model, target, detecting !== null);
  const cursor = detecting !== null ? "wait" : target ? "crosshair" : "default";
  const canPlace = loaded && !refused;

  const fiducialCard = (f: FiducialEntry, i: number) => {
    const isTarget = target?.kind === "fiducial" && target.key === f.key;
    const busy = detecting === f.key;
    return (
      <Card key={f.key} size="small" data-testid={`fiducial-${i + 1}`} style={isTarget ? { borderColor: "#ffb020" } : undefined}>
        <Flex justify="space-between" align="center">
          <Typography.Text strong>
            {i + 1}. Fiducial
          </Typography.Text>
          <Flex gap={4} align="center">
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              {f.point ? `x ${Math.round(f.point.x)} · y ${Math.round(f.point.y)}` : "no point"}
            </Typography.Text>
            <Button size="small" type="text" danger icon={<DeleteOutlined />} aria-label="Remove fiducial" onClick={() => setModel((m) => removeFiducial(m, f.key))} />
          </Flex>
        </Flex>
        <Flex gap={8} style={{ marginTop: 6 }}>
          <Field title="Name">
            <Input size="small" value={f.id} status={sameFiducials.includes(f.id) ? "warning" : undefined} onChange={(e) => setModel((m) => updateFiducial(m, f.key, { id: e.target.value }))} />
          </Field>
          <Field title="Error Zone (px)">
            <InputNumber size="small" min={1} value={f.error_zone} style={{ width: "100%" }} onChange={(v) => v !== null && setModel((m) => updateFiducial(m, f.key, { error_zone: v }))} />
          </Field>
        </Flex>
        <div style={{ marginTop: 8 }}>
          {busy ? (
            <Button size="small" block disabled icon={<LoadingOutlined />}>
              Detecting…
            </Button>
          ) : f.point && !isTarget ? (
            <Button size="small" block danger disabled={!canPlace || detecting !== null} onClick={() => setModel((m) => updateFiducial(m, f.key, { point: null }))}>
              Remove Point
            </Button>
          ) : (
            <Button size="small" block type="dashed" disabled={!canPlace || detecting !== null} onClick={() => setTarget({ kind: "fiducial", key: f.key })}>
              {isTarget ? "Click on the Scan…" : "Set Point"}
            </Button>
          )}
        </div>
      </Card>
    );
  };

  const cornerButton = (g: GridEntry, corner: Corner) => {
    const name = corner === "topLeft" ? "Top Left" : "Bottom Right";
    const isTarget = target?.kind === "grid" && target.key === g.key && target.corner === corner;
    if (g[corner] && !isTarget) {
      return (
        <Button size="small" danger style={{ flex: 1 }} disabled={!canPlace} onClick={() => setModel((m) => updateGrid(m, g.key, { [corner]: null }))}>
          Unset {name}
        </Button>
      );
    }
    return (
      <Button size="small" type="dashed" style={{ flex: 1 }} disabled={!canPlace} onClick={() => setTarget({ kind: "grid", key: g.key, corner })}>
        {isTarget ? `Click ${name}…` : `Set ${name}`}
      </Button>
    );
  };

  const gridCard = (g: GridEntry, i: number) => {
    const clash = g.id !== "" && model.grids.filter((x) => x.id === g.id).length > 1;
    return (
      <Card key={g.key} size="small" data-testid={`grid-${i + 1}`}>
        <Flex justify="space-between" align="center">
          <Typography.Text strong>
            {i + 1}. Bubble Grid
          </Typography.Text>
          <Flex gap={4} align="center">
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              {g.columns}×{g.rows}
            </Typography.Text>
            <Button size="small" type="text" danger icon={<DeleteOutlined />} aria-label="Remove bubble grid" onClick={() => setModel((m) => removeGrid(m, g.key))} />
          </Flex>
        </Flex>
        <Flex gap={8} style={{ marginTop: 6 }}>
          <Field title="Field ID">
            <Input size="small" placeholder="roll_number" value={g.id} status={clash || !g.id ? "error" : undefined} onChange={(e) => setModel((m) => updateGrid(m, g.key, { id: e.target.value }))} />
          </Field>
          <Field title="System Label" tip={TIP.systemLabel}>
            <Select<SystemLabel>
              size="small"
              allowClear
              placeholder="None"
              value={g.system_label ?? undefined}
              options={SYSTEM_LABELS.map((l) => ({ value: l.value, label: l.label }))}
              onChange={(v) => setModel((m) => updateGrid(m, g.key, { system_label: v ?? null }))}
              popupMatchSelectWidth={false}
            />
          </Field>
        </Flex>
        {clash && <Typography.Text type="danger" style={{ fontSize: 12 }}>Another bubble grid has this Field ID.</Typography.Text>}
        <Flex gap={8} style={{ marginTop: 6 }}>
          <Field title="Columns">
            <InputNumber size="small" min={1} precision={0} value={g.columns} style={{ width: "100%" }} onChange={(v) => v !== null && setModel((m) => updateGrid(m, g.key, { columns: v }))} />
          </Field>
          <Field title="Rows">
            <InputNumber size="small" min={1} precision={0} value={g.rows} style={{ width: "100%" }} onChange={(v) => v !== null && setModel((m) => updateGrid(m, g.key, { rows: v }))} />
          </Field>
          <Field title="Bubble W">
            <InputNumber size="small" min={1} value={g.bubble_width} style={{ width: "100%" }} onChange={(v) => v !== null && setModel((m) => updateGrid(m, g.key, { bubble_width: v }))} />
          </Field>
        </Flex>
        <div style={{ marginTop: 6 }}>
          <Field title="Row Labels" tip={TIP.labels}>
            <LabelInput grid={g} onChange={(labels) => setModel((m) => updateGrid(m, g.key, { labels }))} />
          </Field>
        </div>
        <Flex gap={8} style={{ marginTop: 8 }}>
          {cornerButton(g, "topLeft")}
          {cornerButton(g, "bottomRight")}
        </Flex>
      </Card>
    );
  };

  const b = model.b_copy;
  return (
    <Flex style={{ height: "100%", minHeight: 0 }} data-testid="template-designer">
      <Flex vertical style={{ flex: 1, minWidth: 0 }}>
        <Flex gap={8} align="center" wrap style={{ padding: "8px 12px", borderBottom: `1px solid ${token.colorBorderSecondary}` }}>
          <Button icon={<FilePdfOutlined />} onClick={choosePdf}>
            Select Scan PDF
          </Button>
          {pdfPath && (
            <Tag closable onClose={forgetPdf} style={{ maxWidth: 260, overflow: "hidden", textOverflow: "ellipsis" }}>
              {fileNameOf(pdfPath)}
            </Tag>
          )}
          <Button icon={<ZoomOutOutlined />} aria-label="Zoom out" onClick={() => setZoom((z) => stepZoom(z, -1))} />
          <Typography.Text style={{ minWidth: 44, textAlign: "center" }}>{Math.round(zoom * 100)}%</Typography.Text>
          <Button icon={<ZoomInOutlined />} aria-label="Zoom in" onClick={() => setZoom((z) => stepZoom(z, 1))} />
          <Button
            onClick={() => {
              setModel((m) => clearEntries(m));
              setTarget(null);
            }}
          >
            Clear
          </Button>
          <span style={{ flex: 1 }} />
          <Button type="primary" disabled={assembled === null} onClick={save}>
            Save
          </Button>
        </Flex>
        <div style={{ flex: 1, overflow: "auto", background: token.colorFillTertiary, position: "relative" }}>
          {!pdfPath ? (
            <Flex vertical align="center" justify="center" style={{ height: "100%", padding: 24 }}>
              <Empty
                image={<FilePdfOutlined style={{ fontSize: 56, color: token.colorTextTertiary }} />}
                description={
                  <Typography.Paragraph type="secondary" style={{ maxWidth: 420 }}>
                    Load a scan of an unfilled answer sheet of this format. Its first page becomes the reference sheet for fiducials and bubble grids, and the blank page
                    every scanned copy is compared with.
                  </Typography.Paragraph>
                }
              >
                <Button type="primary" size="large" onClick={choosePdf}>
                  Select a Scan PDF to Begin
                </Button>
              </Empty>
            </Flex>
          ) : preview.isError ? (
            <Flex align="center" justify="center" style={{ height: "100%", padding: 24 }}>
              <Alert type="error" showIcon title={`Failed to load scan: ${String(preview.error)}`} />
            </Flex>
          ) : !loaded ? (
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
            onClick={onCanvasClick}
            style={{ display: loaded ? "block" : "none", width: model.image.width * zoom, cursor, margin: "0 auto", border: 0, padding: 0 }}
          />
        </div>
        <Flex gap={16} align="center" wrap style={{ padding: "6px 12px", borderTop: `1px solid ${token.colorBorderSecondary}`, fontSize: 12 }} data-testid="designer-status">
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {loaded ? `${fileNameOf(pdfPath)} · ${model.image.width}×${model.image.height}` : "No scan loaded"}
          </Typography.Text>
          {prompt && <Typography.Text style={{ color: "#d98a00", fontSize: 12, fontWeight: 600 }}>{prompt}</Typography.Text>}
          <span style={{ flex: 1 }} />
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {progressText(model)}
          </Typography.Text>
        </Flex>
      </Flex>
      <Flex vertical gap={12} style={{ width: 340, flex: "none", overflowY: "auto", padding: 12, borderLeft: `1px solid ${token.colorBorderSecondary}` }}>
        <Flex gap={8}>
          <Field title="Page Width (px)">
            <InputNumber size="small" readOnly value={model.image.width || null} style={{ width: "100%" }} />
          </Field>
          <Field title="Page Height (px)">
            <InputNumber size="small" readOnly value={model.image.height || null} style={{ width: "100%" }} />
          </Field>
        </Flex>
        <Typography.Title level={5} style={{ margin: 0 }}>
          Masking
        </Typography.Title>
        <Flex gap={8}>
          <Field title="Pages to Mask (A Copy)" tip={TIP.pagesToMask}>
            <InputNumber size="small" min={1} precision={0} value={model.pages_to_mask} style={{ width: "100%" }} onChange={(v) => setModel((m) => ({ ...m, pages_to_mask: whole(v) }))} />
          </Field>
          <Field title="Total Sheets" tip={TIP.totalSheets}>
            <InputNumber size="small" min={1} precision={0} placeholder="Not enforced" value={model.total_sheets} style={{ width: "100%" }} onChange={(v) => setModel((m) => ({ ...m, total_sheets: whole(v) }))} />
          </Field>
        </Flex>
        <Flex gap={8} align="center">
          <Switch size="small" checked={model.bCopyOn} onChange={(on) => setModel((m) => setBCopy(m, on))} />
          <Typography.Text>B Copy Configuration</Typography.Text>
        </Flex>
        {model.bCopyOn && b && (
          <Flex gap={8}>
            <Field title="Mask Fraction" tip={TIP.fraction}>
              <InputNumber size="small" min={0.01} max={1} step={0.1} value={b.pages_to_mask} style={{ width: "100%" }} onChange={(v) => setModel((m) => ({ ...m, b_copy: { ...b, pages_to_mask: v } }))} />
            </Field>
            <Field title="Mask Position">
              <Select
                size="small"
                value={b.mask_position}
                options={[
                  { value: "top", label: "Top" },
                  { value: "bottom", label: "Bottom" },
                ]}
                onChange={(v) => setModel((m) => ({ ...m, b_copy: { ...b, mask_position: v } }))}
              />
            </Field>
            <Field title="Pages per B Copy" tip={TIP.perBCopy}>
              <InputNumber size="small" min={1} precision={0} value={b.pages_per_b_copy} style={{ width: "100%" }} onChange={(v) => setModel((m) => ({ ...m, b_copy: { ...b, pages_per_b_copy: whole(v) } }))} />
            </Field>
          </Flex>
        )}
        <Typography.Title level={5} style={{ margin: 0 }}>
          Fiducials <Tag>{model.fiducials.length}</Tag>
        </Typography.Title>
        {model.fiducials.map(fiducialCard)}
        <Button type="dashed" disabled={detecting !== null} onClick={newFiducial}>
          + Add New Fiducial
        </Button>
        {sameFiducials.length > 0 && <Alert type="warning" showIcon title={`Two fiducials are named ${sameFiducials.join(", ")}.`} />}
        <Typography.Title level={5} style={{ margin: 0 }}>
          Bubble Grids <Tag>{model.grids.length}</Tag>
        </Typography.Title>
        {model.grids.map(gridCard)}
        <Button type="dashed" onClick={() => setModel((m) => addGrid(m))}>
          + Add New Bubble Grid
        </Button>
        {message && (
          <Alert
            type={refused ? "error" : "info"}
            showIcon
            title={message}
            data-testid="designer-message"
            action={
              rescalable && (
                <Button size="small" onClick={rescale}>
                  Rescale
                </Button>
              )
            }
          />
        )}
        {problems.length > 0 && (
          <Alert
            type="warning"
            showIcon
            data-testid="designer-problems"
            title="Before saving"
            description={
              <ul style={{ margin: 0, paddingLeft: 18 }}>
                {problems.map((p) => (
                  <li key={p}>{p}</li>
                ))}
              </ul>
            }
          />
        )}
      </Flex>
    </Flex>
  );
});

// Row labels as tags: a comma or Enter ends one; never more than the grid has rows.
function LabelInput({ grid, onChange }: { grid: GridEntry; onChange: (labels: string[]) => void }) {
  const [text, setText] = useState("");
  const commit = (value: string) => {
    let labels = grid.labels;
    for (const part of value.split(",")) labels = addLabel({ ...grid, labels }, part);
    onChange(labels);
    setText("");
  };
  const full = grid.labels.length >= grid.rows;
  return (
    <Flex wrap gap={4} align="center">
      {grid.labels.map((l, i) => (
        <Tag key={`${i}:${l}`} closable style={{ marginInlineEnd: 0 }} onClose={() => onChange(grid.labels.filter((_, j) => j !== i))}>
          {l}
        </Tag>
      ))}
      <Input
        size="small"
        variant="borderless"
        disabled={full}
        placeholder={full ? "" : "Type a value, press Enter"}
        value={text}
        style={{ flex: 1, minWidth: 120, padding: 0 }}
        onChange={(e) => {
          const v = e.target.value;
          if (v.includes(",")) commit(v);
          else setText(v);
        }}
        onPressEnter={() => commit(text)}
        data-testid="row-labels"
      />
    </Flex>
  );
}
