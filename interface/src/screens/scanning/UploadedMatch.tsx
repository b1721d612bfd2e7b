// The uploaded side of the duplicate comparison: the uploaded copy with the same IDs, its facts, its
// correction or removal, and the way through the other matches.
import { Button, Flex, Typography } from "antd";
import type { ReactNode } from "react";
import { showDateTime } from "@/rules/dateFormat";
import { matchLine, matchTitle, relativeTime, scannedByText, type UploadedCopyRow } from "@/rules/duplicateView";
import type { SessionTemplate, TemplateField } from "@/service/records";
import { StatusPill } from "@/screens/review/StatusPill";
import { useDateFormats } from "@/ui/dateFormats";
import { EditIdsButton } from "./EditIdsDialog";
import { PdfPages } from "./PdfPages";
import { useUploadedCopy } from "./sheetQueries";
import { ZoomBox } from "./ZoomBox";

export interface UploadedMatchProps {
  rows: UploadedCopyRow[];
  index: number;
  onIndex(i: number): void;
  // Where the look-up of the uploaded copies stands.
  lookup: { loading: boolean; failed: boolean; fetching: boolean };
  online: boolean;
  now: number;
  values: ReactNode;
  editIds: { template: SessionTemplate | null; fields: TemplateField[]; initial: Record<string, string> };
  onCorrect(uuid: string, changed: Record<string, string>): Promise<boolean>;
  onRemove(): void;
}

export function UploadedMatch({ rows, index, onIndex, lookup, online, now, values, editIds, onCorrect, onRemove }: UploadedMatchProps) {
  const formats = useDateFormats();
  const match = rows[index];
  const matchName = match?.full_copy_name || "Uploaded copy";
  return (
    <section className="side" data-testid="already-uploaded">
      <Typography.Text type="secondary" className="small upper block">
        Already uploaded
      </Typography.Text>
      {match ? (
        <>
          <Typography.Title level={5} style={{ marginTop: 0 }}>
            {matchTitle(match, lookup.fetching)}
          </Typography.Title>
          <dl className="facts">
            <dt>Scanned by</dt>
            <dd>{scannedByText(match)}</dd>
            <dt>Scanned</dt>
            <dd>{showDateTime(match.scanned_at, formats) || "—"}</dd>
            <dt>Uploaded</dt>
            <dd>
              {showDateTime(match.created_at, formats) || "—"}
              {relativeTime(match.created_at, now) ? ` (${relativeTime(match.created_at, now)})` : ""}
            </dd>
          </dl>
          <StatusPill status="uploaded" />
          {values}
          <Flex gap={8} wrap>
            <EditIdsButton
              title="Edit the uploaded copy's IDs"
              note={`${matchName} keeps its pages; only the values saved for it change.`}
              template={editIds.template}
              fields={editIds.fields}
              initial={editIds.initial}
              onSave={(changed) => onCorrect(match.uuid, changed)}
            />
            <Button danger onClick={onRemove}>
              Remove
            </Button>
          </Flex>
          {rows.length > 1 && (
            <Flex gap={8} align="center" wrap className="match-nav">
              <Button size="small" disabled={index === 0} onClick={() => onIndex(index - 1)}>
                Previous match
              </Button>
              <Button size="small" disabled={index >= rows.length - 1} onClick={() => onIndex(index + 1)}>
                Next match
              </Button>
              <Typography.Text type="secondary" className="small">
                {matchLine(index, rows.length, match, relativeTime(match.created_at, now))}
              </Typography.Text>
            </Flex>
          )}
          <UploadedCopyPreview uuid={match.uuid} />
        </>
      ) : (
        <Typography.Text type="secondary">
          {lookup.loading && online
            ? "Looking up the uploaded copy…"
            : !online
              ? "Can't reach Brevana, so the uploaded copy can't be shown. You can still decide."
              : lookup.failed
                ? "Can't load the uploaded copy right now. You can still decide."
                : "No uploaded copy has these IDs any more. You can upload this scan."}
        </Typography.Text>
      )}
    </section>
  );
}

function UploadedCopyPreview({ uuid }: { uuid: string }) {
  const bytes = useUploadedCopy(uuid);
  const failed = "Can't load the uploaded copy right now. You can still decide using the details on the right.";
  if (bytes.isLoading) return <Typography.Text type="secondary">Loading uploaded copy…</Typography.Text>;
  if (!bytes.data) return <Typography.Text type="secondary">{failed}</Typography.Text>;
  return <ZoomBox>{(zoom) => <PdfPages bytes={bytes.data} scale={1.5 * zoom} openFailed={failed} drawFailed={failed} logTag="[UploadedCopyPreview]" />}</ZoomBox>;
}
