// The duplicate comparison: a scan held because an uploaded sheet has the same values, beside the
// uploaded copies it matches; the user discards, corrects or accepts it, or fixes the uploaded one.
import { Alert, App, Button, Flex, Splitter, Typography } from "antd";
import { useQuery } from "@tanstack/react-query";
import { useEffect, useRef, useState } from "react";
import { duplicatesQuery } from "@/service/sheets";
import { showDateTime } from "@/rules/dateFormat";
import { fieldValue } from "@/rules/copyValues";
import { alignmentPercent, fieldDisplayName } from "@/rules/review";
import { isDuplicateOnly } from "@/rules/reviewTarget";
import { copyScannedBy, duplicateBanner, mayAutoAccept, relativeTime, type UploadedCopyRow } from "@/rules/duplicateView";
import { parsedFields } from "@/rules/scanRecord";
import type { ScanCopy } from "@/rules/scanCopy";
import { DUPLICATE_SPLIT_KEY, parseDuplicateSplit } from "@/rules/viewPrefs";
import { selectCopies } from "@/engine/scanEngine";
import { useDateFormats } from "@/ui/dateFormats";
import { EditIdsButton } from "./EditIdsDialog";
import { useNow } from "./hooks";
import { RemainingPages } from "@/screens/review/RemainingPages";
import { copyPdfPath, PagePicture } from "./preview";
import { StatusPill } from "@/screens/review/StatusPill";
import { FieldFact } from "./parts";
import { useSheetChanges } from "./sheetQueries";
import { UploadedMatch } from "./UploadedMatch";
import { readPref, writePref } from "./prefs";
import { useEngine, useEngineState } from "./useEngine";
import { ZoomBox } from "./ZoomBox";

const ACCEPT_FAILED = "Could not move this copy to the upload queue. Try again.";

export function DuplicateView({ itemName, onClose }: { itemName: string | undefined; onClose(): void }) {
  const copies = useEngineState(selectCopies);
  const loaded = useEngineState((s) => s.copiesLoaded);
  const copy = itemName ? copies.find((c) => c.itemName === itemName) : undefined;
  // An action of this view keeps showing the copy while it leaves review.
  const [busy, setBusy] = useState<ScanCopy | null>(null);
  const shown = copy?.status === "review" ? copy : busy;
  if (!shown) {
    return (
      <Flex vertical gap={8} className="gone" data-testid="duplicate-gone">
        <Typography.Text strong>{loaded ? "This copy is no longer waiting for review" : "Loading copies…"}</Typography.Text>
        {loaded && <Typography.Text type="secondary">It may already have been sorted out.</Typography.Text>}
        <Button onClick={onClose} style={{ alignSelf: "flex-start" }}>
          Close
        </Button>
      </Flex>
    );
  }
  return <Comparison key={shown.itemName} copy={copy?.status === "review" ? copy : shown} onBusy={setBusy} onClose={onClose} />;
}

function Comparison({ copy, onBusy, onClose }: { copy: ScanCopy; onBusy(c: ScanCopy | null): void; onClose(): void }) {
  const engine = useEngine();
  const { modal } = App.useApp();
  const formats = useDateFormats();
  const template = useEngineState((s) => s.template);
  const formatUuid = useEngineState((s) => s.formatUuid);
  const online = useEngineState((s) => s.online);
  const changes = useSheetChanges();
  const [action, setAction] = useState<string | null>(null);
  const [error, setError] = useState<string | null>(null);
  const [index, setIndex] = useState(0);
  const [split, setSplit] = useState(() => parseDuplicateSplit(readPref(DUPLICATE_SPLIT_KEY)));
  const autoTried = useRef(false);
  const [shownAt] = useState(() => Date.now());

  const values = copy.result ? parsedFields(copy.result) : {};
  const valuesJson = JSON.stringify(values);
  const request = duplicatesQuery<UploadedCopyRow>(formatUuid, values);
  const query = useQuery({
    queryKey: request.queryKey,
    queryFn: async () => ({ rows: await request.queryFn(), answeredFor: valuesJson }),
    enabled: online && !!copy.result && !!formatUuid,
    retry: 1,
  });
  const rows = query.data?.rows ?? [];
  const i = Math.min(index, Math.max(0, rows.length - 1));
  const match = rows[i];
  const now = useNow(10000);
  const settled = query.isSuccess && !query.isFetching;

  const run = async (name: string, work: () => Promise<void>, failure: string, tag: string) => {
    setAction(name);
    onBusy(copy);
    setError(null);
    try {
      await work();
      return true;
    } catch (e) {
      console.error(tag, e);
      setError(failure);
      return false;
    } finally {
      setAction(null);
      onBusy(null);
    }
  };

  const accept = async () => {
    if (await run("accept", () => engine.acceptCopy(copy), ACCEPT_FAILED, "[DuplicateView] action failed:")) onClose();
  };

  useEffect(() => {
    const ok = mayAutoAccept({
      answeredFor: query.data?.answeredFor ?? null,
      currentValues: valuesJson,
      succeeded: query.isSuccess,
      fetching: query.isFetching,
      placeholder: query.isPlaceholderData,
      fetchedWhileShown: query.dataUpdatedAt >= shownAt,
      rows: query.data?.rows.length ?? -1,
      online,
      duplicateOnly: isDuplicateOnly(copy),
      actionRunning: action !== null,
      alreadyTried: autoTried.current,
    });
    if (!ok) return;
    autoTried.current = true;
    void run("accept", () => engine.acceptCopy(copy), ACCEPT_FAILED, "[DuplicateView] auto-accept failed:").then((done) => done && onClose());
  });

  const banner = duplicateBanner(rows.length, copy.duplicateCount, settled, relativeTime(match?.created_at, now));
  const matchName = match?.full_copy_name || "Uploaded copy";
  const disabled = action !== null;
  const percent = alignmentPercent(copy);

  const discard = () =>
    modal.confirm({
      title: "Discard this scan?",
      content: "It is moved to Rejected and nothing is uploaded. The uploaded copy stays.",
      okText: "Discard",
      okButtonProps: { danger: true },
      onOk: async () => {
        if (await run("reject", () => engine.rejectCopy(copy), "Could not discard this scan. Try again.", "[DuplicateView] action failed:")) onClose();
      },
    });

  const acceptAnyway = () =>
    rows.length === 0
      ? void accept()
      : modal.confirm({
          title: "Accept anyway?",
          content: "It moves to the Upload queue, so this scan and the uploaded copy both go to evaluation. Only do this if they really are different papers.",
          okText: "Accept anyway",
          onOk: accept,
        });

  const removeMatch = () => {
    if (!match) return;
    const only = rows.length === 1;
    modal.confirm({
      title: "Remove this uploaded copy?",
      content: only ? `${matchName} is taken out of evaluation, and this scan moves to the Upload queue in its place.` : `${matchName} is taken out of evaluation.`,
      okText: "Remove",
      okButtonProps: { danger: true },
      onOk: async () => {
        if (!(await changes.remove(match.uuid))) return;
        if (only) await accept();
        else setIndex(0);
      },
    });
  };

  const fields = template?.fields ?? [];
  const valueList = (get: (id: string) => string) => (
    <dl className="facts">
      {fields.map((f) => (
        <FieldFact key={f.id} name={fieldDisplayName(template, f.id)} value={get(f.id)} />
      ))}
    </dl>
  );

  return (
    <Flex vertical gap={12} className="duplicate" data-testid="duplicate-view">
      <Alert type={banner.kind} showIcon title={banner.text} />
      {error && <Alert type="error" showIcon title={error} />}
      <Splitter
        className="duplicate-split"
        onResizeEnd={(sizes) => {
          const total = sizes.reduce((a, b) => a + b, 0);
          if (total > 0) {
            const share = Math.round((sizes[0]! / total) * 100);
            setSplit(share);
            writePref(DUPLICATE_SPLIT_KEY, JSON.stringify({ scan: share }));
          }
        }}
      >
        <Splitter.Panel defaultSize={`${split}%`} min="25%" max="75%">
          <section className="side" data-testid="this-scan">
            <Typography.Text type="secondary" className="small upper block">
              This scan
            </Typography.Text>
            <Typography.Title level={5} style={{ marginTop: 0 }}>
              {copy.fileName}
            </Typography.Title>
            <dl className="facts">
              <dt>Scanned by</dt>
              <dd>{copyScannedBy(copy.scannedBy)}</dd>
              <dt>Scanned</dt>
              <dd>{showDateTime(copy.scannedAt, formats) || "—"}</dd>
              {percent !== null && (
                <>
                  <dt>Alignment</dt>
                  <dd>{percent}%</dd>
                </>
              )}
            </dl>
            <StatusPill status={copy.status} />
            {valueList((id) => fieldValue(copy, id))}
            <Flex gap={8} wrap>
              <Button danger disabled={disabled} loading={action === "reject"} onClick={discard}>
                Discard
              </Button>
              <EditIdsButton
                title="Edit this scan's IDs"
                note="Corrects what was read from this scan. It stays here, compared again with the new IDs."
                template={template}
                fields={fields}
                initial={values}
                disabled={disabled}
                onSave={async (changed) => {
                  autoTried.current = false;
                  return run("edit", () => engine.updateCopyValues(copy, { ...values, ...changed }), "Could not save the new IDs. Try again.", "[DuplicateView] saving IDs failed:");
                }}
              />
              <Button type="primary" disabled={disabled} loading={action === "accept"} onClick={acceptAnyway}>
                Accept
              </Button>
            </Flex>
            <ZoomBox>
              {(zoom) => (
                <>
                  <PagePicture pdfPath={copyPdfPath(copy)} alt={`Page 1 of ${copy.fileName}`} width={`${zoom * 100}%`} />
                  <RemainingPages pdfPath={copyPdfPath(copy)} width={Math.round(480 * zoom)} />
                </>
              )}
            </ZoomBox>
          </section>
        </Splitter.Panel>
        <Splitter.Panel min="25%">
          <UploadedMatch
            rows={rows}
            index={i}
            onIndex={setIndex}
            lookup={{ loading: query.isLoading, failed: query.isError, fetching: query.isFetching }}
            online={online}
            now={now}
            values={valueList((id) => fieldValue(copy, id))}
            editIds={{ template, fields, initial: values }}
            onCorrect={async (uuid, changed) => {
              const ok = await changes.correct(uuid, changed);
              if (ok) setIndex(0);
              return ok;
            }}
            onRemove={removeMatch}
          />
        </Splitter.Panel>
      </Splitter>
    </Flex>
  );
}
