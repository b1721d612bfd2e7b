// Everything known about one copy: its pages, status, what was read and the checks. Shown in a
// dialog from the console and the history, and inline in the review for copies with nothing to fix.
import { Button, Modal, Space, Typography, theme } from "antd";
import type { SessionTemplate } from "@/service/records";
import { copyChecks, copyStatusText, fieldDisplayName, type CheckState } from "@/rules/review";
import type { ScanCopy } from "@/rules/scanCopy";
import { DigitText } from "./DigitText";
import { PageView } from "./PageView";
import { StatusPill } from "./StatusPill";

export function scanTime(iso: string): string {
  const t = new Date(iso);
  if (!iso || Number.isNaN(t.getTime())) return "—";
  const two = (n: number) => String(n).padStart(2, "0");
  return `${two(t.getHours())}:${two(t.getMinutes())}:${two(t.getSeconds())}`;
}

const CHECK_MARKS: Record<CheckState, string> = { ok: "✓", warn: "!", fail: "✕", wait: "…" };

export function CopyFacts({ copy, template }: { copy: ScanCopy; template: SessionTemplate | null }) {
  const { token } = theme.useToken();
  const colours: Record<CheckState, string> = { ok: token.colorSuccess, warn: token.colorWarning, fail: token.colorError, wait: token.colorTextTertiary };
  const statusType = copy.status === "review" ? "warning" : copy.status === "rejected" || copy.status === "failed" ? "danger" : undefined;
  return (
    <div data-testid="copy-facts">
      <Space>
        <StatusPill status={copy.status} />
        <Typography.Text type="secondary">Scanned {scanTime(copy.scannedAt)}</Typography.Text>
      </Space>
      <Typography.Paragraph type={statusType} style={{ marginTop: 8 }}>
        {copyStatusText(template, copy)}
      </Typography.Paragraph>
      <Typography.Title level={5}>Read from the sheet</Typography.Title>
      {(template?.fields ?? []).map((f) => (
        <div key={f.id} style={{ display: "flex", justifyContent: "space-between", gap: 12 }}>
          <Typography.Text type="secondary">{fieldDisplayName(template, f.id)}</Typography.Text>
          <DigitText value={copy.result?.fields.find((r) => r.field_id === f.id)?.value} />
        </div>
      ))}
      <Typography.Title level={5} style={{ marginTop: 16 }}>
        Checks
      </Typography.Title>
      {copyChecks(template, copy).map((c, i) => (
        <div key={i} style={{ display: "flex", justifyContent: "space-between", gap: 12 }}>
          <Typography.Text>
            <span style={{ color: colours[c.state], display: "inline-block", width: 18 }}>{CHECK_MARKS[c.state]}</span>
            {c.label}
          </Typography.Text>
          <Typography.Text type="secondary">{c.value}</Typography.Text>
        </div>
      ))}
    </div>
  );
}

export function CopyDetailContent({ copy, template }: { copy: ScanCopy; template: SessionTemplate | null }) {
  return (
    <div style={{ display: "grid", gridTemplateColumns: "minmax(0, 1fr) 320px", gap: 20, height: "100%", minHeight: 0 }}>
      <PageView copy={copy} template={template} />
      <div style={{ overflow: "auto" }}>
        <CopyFacts copy={copy} template={template} />
      </div>
    </div>
  );
}

interface DialogProps {
  copy: ScanCopy | null;
  template: SessionTemplate | null;
  onClose(): void;
  // Opens the review (or the duplicate comparison) for this copy.
  onFix(copy: ScanCopy): void;
}

export function CopyDetailDialog({ copy, template, onClose, onFix }: DialogProps) {
  return (
    <Modal
      open={!!copy}
      width="min(1100px, 94vw)"
      onCancel={onClose}
      destroyOnHidden
      title={copy && <Typography.Text copyable={{ text: copy.fileName, tooltips: ["Copy file name", "Copied"] }}>{copy.fileName}</Typography.Text>}
      footer={
        <Space>
          <Button onClick={onClose}>Close</Button>
          {copy?.status === "review" && (
            <Button
              type="primary"
              onClick={() => {
                onClose();
                onFix(copy);
              }}
            >
              Fix this copy
            </Button>
          )}
        </Space>
      }
    >
      {copy && (
        <div style={{ height: "70vh" }}>
          <CopyDetailContent copy={copy} template={template} />
        </div>
      )}
    </Modal>
  );
}
