// The review drawer's panels for a copy whose upload failed and for a rejected one, and the
// alignment and duplicate summary the fix panel shows too.
import { Alert, Button, Typography, theme } from "antd";
import type { SessionTemplate } from "@/service/records";
import { ALIGNMENT_OK_PERCENT, ATTEMPTS_SHOWN, alignmentPercent, duplicateCheck, rejectedReason } from "@/rules/review";
import type { ScanCopy } from "@/rules/scanCopy";
import { FieldEditor } from "./FieldEditor";

export function Summary({ copy }: { copy: ScanCopy }) {
  const { token } = theme.useToken();
  const p = alignmentPercent(copy);
  const dup = duplicateCheck(copy);
  const row = (label: string, value: string, hot: boolean) => (
    <div style={{ display: "flex", justifyContent: "space-between" }}>
      <Typography.Text type="secondary">{label}</Typography.Text>
      <Typography.Text style={hot ? { color: token.colorWarningText, fontWeight: 600 } : undefined}>{value}</Typography.Text>
    </div>
  );
  return (
    <div data-testid="review-summary" style={{ marginTop: 12, paddingTop: 10, borderTop: `1px solid ${token.colorBorderSecondary}` }}>
      {row("Alignment", p === null ? "—" : `${p}%`, p !== null && p < ALIGNMENT_OK_PERCENT)}
      {row("Duplicate check", dup.short, dup.state === "warn")}
    </div>
  );
}

function ReadOnlyFields({ copy, template }: { copy: ScanCopy; template: SessionTemplate | null }) {
  return (
    <>
      {(copy.result?.fields ?? []).map((f) => (
        <FieldEditor key={f.field_id} field={f} template={template} value={f.value ?? ""} />
      ))}
    </>
  );
}

export function FailedPanel({ copy, template, online, onRetry }: { copy: ScanCopy; template: SessionTemplate | null; online: boolean; onRetry(): void }) {
  const { token } = theme.useToken();
  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
      <div style={{ flex: 1, overflow: "auto" }}>
        <Alert type="error" showIcon message="Upload failed" description={copy.uploadError || "This copy could not be uploaded."} />
        <div style={{ margin: "12px 0" }}>
          <div style={{ display: "flex", justifyContent: "space-between" }}>
            <Typography.Text type="secondary">Attempts</Typography.Text>
            <Typography.Text style={copy.uploadAttempts >= ATTEMPTS_SHOWN ? { color: token.colorErrorText, fontWeight: 600 } : undefined}>
              {copy.uploadAttempts} of {ATTEMPTS_SHOWN}
            </Typography.Text>
          </div>
          <div style={{ display: "flex", justifyContent: "space-between" }}>
            <Typography.Text type="secondary">Next try</Typography.Text>
            <Typography.Text>Every 30 seconds</Typography.Text>
          </div>
        </div>
        <Typography.Paragraph type="secondary">
          The copy is safe on this computer. Uploads keep retrying on their own; use Retry now to try straight away.
        </Typography.Paragraph>
        <ReadOnlyFields copy={copy} template={template} />
      </div>
      <div style={{ paddingTop: 12 }}>
        {!online && (
          <Typography.Paragraph type="warning" style={{ marginBottom: 8 }}>
            Can't reach Brevana right now. It uploads by itself when the connection is back.
          </Typography.Paragraph>
        )}
        <Button type="primary" disabled={!online} onClick={onRetry}>
          Retry now
        </Button>
      </div>
    </div>
  );
}

export function RejectedPanel({ copy, template }: { copy: ScanCopy; template: SessionTemplate | null }) {
  return (
    <div style={{ overflow: "auto", height: "100%" }}>
      <Alert
        type="error"
        showIcon
        message={copy.status === "rejected" ? rejectedReason(copy) : "This copy cannot be checked without its paper's template"}
        description="Rejected — kept on this computer, never uploaded. Rescan the page to try again."
      />
      <ReadOnlyFields copy={copy} template={template} />
      {copy.result && <Summary copy={copy} />}
    </div>
  );
}
