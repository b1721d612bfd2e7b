// The detail pane: the selected (or last filed) copy, or the readiness list before the first one.
import { CheckCircleFilled, CloseCircleFilled, ExclamationCircleFilled, ClockCircleFilled } from "@ant-design/icons";
import { Alert, Button, Flex, Typography } from "antd";
import { memo } from "react";
import { ageCaption, readiness } from "@/rules/consoleView";
import { fieldValue } from "@/rules/copyValues";
import { copyChecks, copyStatusText, fieldDisplayName, rejectedNotice, reviewedNotice, reviewReason, type CheckItem } from "@/rules/review";
import { clockTime } from "@/rules/history";
import type { ScanCopy } from "@/rules/scanCopy";
import { selectCopies, type EngineState } from "@/engine/scanEngine";
import { isRunning } from "@/rules/consoleState";
import { copyPdfPath, PagePicture } from "./preview";
import { StatusPill } from "@/screens/review/StatusPill";
import { FieldFact } from "./parts";
import { useNow } from "./hooks";
import { sameValues } from "@/rules/sameness";
import { useEngine, useEngineState } from "./useEngine";

const CHECK_ICON = {
  ok: <CheckCircleFilled className="text-ok" />,
  warn: <ExclamationCircleFilled className="text-warn" />,
  fail: <CloseCircleFilled className="text-error" />,
  wait: <ClockCircleFilled className="text-muted" />,
};

export const DetailPane = memo(function DetailPane({ selectedItemName, onView, onFix }: { selectedItemName: string | null; onView(c: ScanCopy): void; onFix(c: ScanCopy): void }) {
  const copies = useEngineState(selectCopies);
  const lastItemName = useEngineState((s) => s.run.lastItemName);
  const template = useEngineState((s) => s.template);
  const selected = selectedItemName ? copies.find((c) => c.itemName === selectedItemName) : undefined;
  const shown = selected ?? (lastItemName ? copies.find((c) => c.itemName === lastItemName) : undefined);
  if (!shown || !template) return <Readiness />;
  return <CopyDetail copy={shown} title={selected ? "Selected copy" : "Last scanned"} onView={onView} onFix={onFix} />;
});

const readinessInputs = (s: EngineState) => ({
  examSession: s.examSession,
  template: s.template,
  inputFolder: s.inputFolder,
  outputFolder: s.outputFolder,
  folderReachable: s.folderReachable,
  inFolder: s.inFolder,
  online: s.online,
  run: isRunning(s.run.phase) ? ("running" as const) : s.run.session ? ("paused" as const) : ("idle" as const),
});

function Readiness() {
  const r = readiness(useEngineState(readinessInputs, sameValues));
  return (
    <Flex vertical gap={12} className="detail" data-testid="detail-pane">
      <Typography.Text type="secondary" className="small upper">
        Last scanned
      </Typography.Text>
      <div>
        <Typography.Title level={5} style={{ margin: 0 }}>
          {r.heading}
        </Typography.Title>
        <Typography.Text type="secondary">{r.text}</Typography.Text>
      </div>
      <Flex vertical gap={10}>
        {r.items.map((i) => (
          <Flex key={i.title} gap={10} align="flex-start">
            {i.ok ? <CheckCircleFilled className="text-ok" /> : <ExclamationCircleFilled className="text-warn" />}
            <div>
              <Typography.Text strong className="block">
                {i.title}
              </Typography.Text>
              <Typography.Text type="secondary" className="small">
                {i.detail}
              </Typography.Text>
            </div>
          </Flex>
        ))}
      </Flex>
    </Flex>
  );
}

const CopyDetail = memo(function CopyDetail({ copy, title, onView, onFix }: { copy: ScanCopy; title: string; onView(c: ScanCopy): void; onFix(c: ScanCopy): void }) {
  const engine = useEngine();
  const template = useEngineState((s) => s.template);
  const online = useEngineState((s) => s.online);
  const checks = copyChecks(template, copy);

  let box: React.ReactNode;
  switch (copy.status) {
    case "review":
      box = (
        <Alert
          type="warning"
          title="Needs your review"
          description={reviewReason(template, copy)}
          action={
            <Button size="small" type="primary" onClick={() => onFix(copy)}>
              Fix
            </Button>
          }
        />
      );
      break;
    case "rejected":
      box = <Alert type="error" {...rejectedNotice(copy)} />;
      break;
    case "failed":
      box = (
        <Alert
          type="error"
          title="Upload failed"
          description="It will be tried again automatically."
          action={
            <Button size="small" disabled={!online} onClick={() => engine.retryUploads()}>
              Retry
            </Button>
          }
        />
      );
      break;
    default: {
      const reviewed = reviewedNotice(template, copy);
      box = reviewed ? <Alert type="info" {...reviewed} /> : <Alert type="success" title="All checks passed" description="No action needed." />;
    }
  }

  return (
    <Flex vertical gap={12} className="detail" data-testid="detail-pane">
      <Flex justify="space-between" align="center">
        <div>
          <Typography.Text type="secondary" className="small upper block">
            {title}
          </Typography.Text>
          <Age scannedAt={copy.scannedAt} />
        </div>
        <Flex gap={6} align="center">
          <StatusPill status={copy.status} />
          <Button size="small" onClick={() => onView(copy)}>
            View
          </Button>
        </Flex>
      </Flex>
      {box}
      <button type="button" className="thumb" onClick={() => onView(copy)} aria-label="Open the copy">
        <PagePicture pdfPath={copyPdfPath(copy)} alt={`Page 1 of ${copy.fileName}`} />
      </button>
      <dl className="facts">
        <dt>File</dt>
        <dd>
          <Typography.Text copyable={{ text: copy.fileName, tooltips: ["Copy file name", "Copied"] }}>
            {copy.fileName}
          </Typography.Text>
        </dd>
        {(template?.fields ?? []).map((f) => (
          <FieldFact key={f.id} name={fieldDisplayName(template, f.id)} value={fieldValue(copy, f.id)} />
        ))}
        <dt>Read at</dt>
        <dd>{clockTime(copy.scannedAt)}</dd>
      </dl>
      <Typography.Text type="secondary" className="small">
        {copyStatusText(template, copy)}
      </Typography.Text>
      <ul className="checks">
        {checks.map((c: CheckItem) => (
          <li key={c.label}>
            {CHECK_ICON[c.state]}
            <span className="check-label">{c.label}</span>
            <span className="check-value">{c.value}</span>
          </li>
        ))}
      </ul>
    </Flex>
  );
});

// How long ago the copy was read, told anew every second on its own.
function Age({ scannedAt }: { scannedAt: string }) {
  const now = useNow(1000);
  return (
    <Typography.Text type="secondary" className="small">
      {ageCaption(scannedAt, now, clockTime)}
    </Typography.Text>
  );
}
