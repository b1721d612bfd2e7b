// The review drawer: a copy that needs a person, with its page and marks beside what can be done
// about it (fix and accept, read again, reject; retry an upload; look at a rejected copy).
import { Alert, Button, Drawer, Popconfirm, Space, Typography } from "antd";
import { useState, type ReactNode } from "react";
import type { DecodeResult } from "@/native/scanning";
import type { SessionTemplate } from "@/service/records";
import {
  fieldDisplayName,
  fieldProblems,
  joinLabels,
  localDuplicateNotice,
} from "@/rules/review";
import { isDuplicateOnly, pickTarget, STATUS_TITLES } from "@/rules/reviewTarget";
import { acceptBlocker } from "@/rules/acceptRule";
import type { ScanCopy } from "@/rules/scanCopy";
import { CopyDetailContent } from "./CopyDetail";
import { FieldEditor } from "./FieldEditor";
import { PageView } from "./PageView";
import { FailedPanel, RejectedPanel, Summary } from "./ReviewPanels";
import { StatusPill } from "./StatusPill";

// The engine's review operations.
export interface ReviewActions {
  acceptCopy(copy: ScanCopy, values?: Record<string, string>): Promise<void>;
  rereadCopy(copy: ScanCopy): Promise<DecodeResult | undefined>;
  rejectCopy(copy: ScanCopy): Promise<void>;
  retryUploads(): void;
}

export interface IssuesViewProps {
  open: boolean;
  view: "issues" | "duplicate";
  itemName?: string;
  copies: ScanCopy[];
  copiesLoaded: boolean;
  template: SessionTemplate | null;
  online: boolean;
  actions: ReviewActions;
  onClose(): void;
  // Switches the console to the duplicate view for this copy.
  onCompare(itemName: string): void;
  // The duplicate comparison, drawn by the console for a duplicate-only copy.
  renderDuplicate?(copy: ScanCopy | null): ReactNode;
}

const valuesOf = (copy: ScanCopy): Record<string, string> =>
  Object.fromEntries((copy.result?.fields ?? []).map((f) => [f.field_id, f.value ?? ""]));

type Action = "accept" | "reread" | "reject";
const FAILURES: Record<Action, string> = {
  accept: "Could not move this copy to the upload queue. Try again.",
  reread: "Could not read this copy again. Try again, or fix the values by hand.",
  reject: "Could not reject this copy. Try again.",
};

function FixPanel({ copy, template, actions, onClose, onCompare }: { copy: ScanCopy; template: SessionTemplate; actions: ReviewActions; onClose(): void; onCompare(stem: string): void }) {
  const [values, setValues] = useState(() => valuesOf(copy));
  const [shown, setShown] = useState({ itemName: copy.itemName, result: copy.result });
  const [busy, setBusy] = useState<Action | null>(null);
  const [error, setError] = useState<string | null>(null);
  // Another copy starts from its own values.
  if (shown.itemName !== copy.itemName) {
    setShown({ itemName: copy.itemName, result: copy.result });
    setValues(valuesOf(copy));
    setError(null);
  }
  const result = copy.result;
  const blocker = acceptBlocker(template, copy, values);
  const local = localDuplicateNotice(copy);

  async function run(action: Action, work: () => Promise<void>) {
    if (busy) return;
    setBusy(action);
    setError(null);
    try {
      await work();
    } catch (e) {
      console.error(`[IssuesView] ${action} failed:`, e);
      setError(FAILURES[action]);
    } finally {
      setBusy(null);
    }
  }

  return (
    <div style={{ display: "flex", flexDirection: "column", height: "100%", minHeight: 0 }}>
      <div style={{ flex: 1, overflow: "auto", paddingRight: 4 }}>
        <Space direction="vertical" style={{ width: "100%" }} size={8}>
          {copy.maskProblem && (
            <Alert
              type="error"
              showIcon
              message="Masking can't be built"
              description={`${copy.maskProblem[0]!.toUpperCase()}${copy.maskProblem.slice(1)}. This copy is not uploaded until its masking is right: fix the masking in the format policy, then press Re-read.`}
            />
          )}
          {copy.serverRejection && (
            <Alert
              type="error"
              showIcon
              message="Brevana refused this copy"
              description={`${copy.serverRejection} Fix the IDs if they are wrong, then accept to send it again. Its pages are already uploaded, so only the details are sent.`}
            />
          )}
          {copy.pageCountMismatch && (
            <Alert type="error" showIcon message="Pages missing" description="This scan has fewer pages than this paper should have. Rescan the copy, then reject this one." />
          )}
          {(result?.fields ?? [])
            .filter((f) => f.flagged)
            .map((f) => {
              const name = fieldDisplayName(template, f.field_id);
              const [first, ...more] = fieldProblems(template, f);
              const tail = more.length === 0 ? "" : more.length === 1 ? " 1 more column needs a look too." : ` ${more.length} more columns need a look too.`;
              const [title, body] = !first
                ? [`${name} was hard to read`, "Check the value against the sheet and correct it if needed."]
                : first.kind === "double"
                  ? [`Double mark in ${name}`, `Column ${first.column + 1} has bubbles ${joinLabels(first)} filled. Look at the highlighted column and pick the digit the student meant.`]
                  : [`Nothing marked in ${name}`, `Column ${first.column + 1} has no bubble filled. Check the highlighted column and type the digit if you can read it.`];
              return <Alert key={f.field_id} type="warning" showIcon message={title} description={body + tail} />;
            })}
          {copy.duplicateCount > 0 && (
            <Alert
              type="warning"
              showIcon
              message="Same IDs as a copy already uploaded"
              description={
                copy.duplicateCount === 1
                  ? "Matches 1 uploaded copy. Compare them before sending this one."
                  : `Matches ${copy.duplicateCount} uploaded copies. Compare them before sending this one.`
              }
              action={
                <Button size="small" onClick={() => onCompare(copy.itemName)}>
                  Compare
                </Button>
              }
            />
          )}
          {local && <Alert type="warning" showIcon message={local.title} description={local.description} />}
        </Space>
        {(result?.fields ?? []).map((f) => (
          <FieldEditor
            key={f.field_id}
            field={f}
            template={template}
            value={values[f.field_id] ?? ""}
            onChange={(v) => setValues((old) => ({ ...old, [f.field_id]: v }))}
          />
        ))}
        <Summary copy={copy} />
      </div>
      <div data-testid="review-footer" style={{ paddingTop: 12 }}>
        {error && (
          <Typography.Paragraph type="danger" style={{ marginBottom: 6 }}>
            {error}
          </Typography.Paragraph>
        )}
        <Typography.Paragraph type={blocker ? "warning" : "secondary"} style={{ marginBottom: 8 }}>
          {blocker ?? "After you accept, it moves to the Upload queue."}
        </Typography.Paragraph>
        <Space wrap>
          <Button
            type="primary"
            disabled={!!blocker || !!busy}
            loading={busy === "accept"}
            onClick={() =>
              run("accept", async () => {
                await actions.acceptCopy(copy, values);
                onClose();
              })
            }
          >
            Accept &amp; next
          </Button>
          <Button
            disabled={!!busy}
            loading={busy === "reread"}
            onClick={() =>
              run("reread", async () => {
                const fresh = await actions.rereadCopy(copy);
                if (fresh) setValues(Object.fromEntries(fresh.fields.map((f) => [f.field_id, f.value ?? ""])));
              })
            }
          >
            Re-read
          </Button>
          <Popconfirm
            title="Reject this sheet?"
            description="It stays on this computer and is never uploaded."
            okText="Reject"
            cancelText="Keep"
            okButtonProps={{ danger: true }}
            disabled={!!busy}
            onConfirm={() =>
              run("reject", async () => {
                await actions.rejectCopy(copy);
                onClose();
              })
            }
          >
            <Button danger disabled={!!busy} loading={busy === "reject"}>
              Reject sheet
            </Button>
          </Popconfirm>
        </Space>
      </div>
    </div>
  );
}

export function IssuesView(props: IssuesViewProps) {
  const { open, view, itemName, copies, copiesLoaded, template, online, actions, onClose, onCompare, renderDuplicate } = props;
  const target = pickTarget(copies, itemName);
  const duplicateMode = view === "duplicate" && (!target || isDuplicateOnly(target));

  let title: ReactNode;
  let body: ReactNode;
  if (duplicateMode) {
    title = "Possible duplicate";
    body = renderDuplicate?.(target) ?? null;
  } else if (!target) {
    title = "Nothing to fix";
    body = copiesLoaded ? (
      <div style={{ padding: 48, textAlign: "center" }}>
        <Typography.Title level={4}>Nothing to fix</Typography.Title>
        <Typography.Text type="secondary">This copy may already have been sorted out.</Typography.Text>
      </div>
    ) : (
      <Typography.Text type="secondary">Loading copies…</Typography.Text>
    );
  } else {
    title = (
      <Space>
        <span>{STATUS_TITLES[target.status]}</span>
        <Typography.Text type="secondary" style={{ fontWeight: 400 }}>
          {target.fileName}
        </Typography.Text>
        <StatusPill status={target.status} />
      </Space>
    );
    if (!["review", "rejected", "failed"].includes(target.status)) {
      body = <CopyDetailContent copy={target} template={template} />;
    } else {
      const panel =
        target.status === "review" && template ? (
          <FixPanel copy={target} template={template} actions={actions} onClose={onClose} onCompare={onCompare} />
        ) : target.status === "failed" ? (
          <FailedPanel copy={target} template={template} online={online} onRetry={() => actions.retryUploads()} />
        ) : (
          <RejectedPanel copy={target} template={template} />
        );
      body = (
        <div style={{ display: "grid", gridTemplateColumns: "minmax(0, 1fr) 380px", gap: 20, height: "100%", minHeight: 0 }}>
          <PageView copy={target} template={template} />
          <div data-testid="review-panel" style={{ minHeight: 0, height: "100%" }}>
            {panel}
          </div>
        </div>
      );
    }
  }

  return (
    <Drawer open={open} onClose={onClose} title={title} width="min(1280px, 96vw)" destroyOnHidden styles={{ body: { display: "flex", flexDirection: "column", minHeight: 0 } }}>
      <div data-testid="issues-view" style={{ flex: 1, minHeight: 0 }}>
        {body}
      </div>
    </Drawer>
  );
}
