// The rail: this computer's uploads, the uncategorized copies and the uploaded-sheet groups.
import { Button, Flex, Skeleton, Tag, Typography } from "antd";
import { memo } from "react";
import { railChips, sameSelection, sheetsText, type RailSelection } from "@/rules/consoleView";
import type { ScanCopy } from "@/rules/scanCopy";

export interface GroupsState {
  field: string | null;
  online: boolean;
  loading: boolean;
  failed: boolean;
  rows: { label: string; count: number }[] | undefined;
  retry(): void;
}

export interface RailProps {
  selection: RailSelection;
  onSelect(s: RailSelection): void;
  online: boolean;
  uploadedCount: number;
  copies: readonly ScanCopy[];
  groups: GroupsState;
}

function Card({ active, dashed, onClick, children, label }: { active: boolean; dashed?: boolean; onClick(): void; children: React.ReactNode; label: string }) {
  return (
    <button type="button" className={`rail-card${active ? " active" : ""}${dashed ? " dashed" : ""}`} onClick={onClick} aria-pressed={active} aria-label={label}>
      {children}
    </button>
  );
}

function Notice({ title, text, action }: { title: string; text: string; action?: React.ReactNode }) {
  return (
    <div className="rail-notice">
      <Typography.Text strong>{title}</Typography.Text>
      <Typography.Text type="secondary">{text}</Typography.Text>
      {action}
    </div>
  );
}

export const Rail = memo(function Rail({ selection, onSelect, online, uploadedCount, copies, groups }: RailProps) {
  const is = (s: RailSelection) => sameSelection(selection, s);
  const all: RailSelection = { kind: "group", label: "all", count: uploadedCount };
  const field = groups.field;
  return (
    <Flex vertical gap={10} className="rail" data-testid="rail">
      {online && (
        <Card active={is(all)} onClick={() => onSelect(all)} label="Your uploads">
          <Typography.Text strong>Your uploads</Typography.Text>
          <Flex gap={6} align="center">
            <Tag color="green">Uploaded</Tag>
            <Typography.Text type="secondary">{sheetsText(uploadedCount)}</Typography.Text>
          </Flex>
        </Card>
      )}
      <Card active={is({ kind: "uncategorized" })} dashed onClick={() => onSelect({ kind: "uncategorized" })} label="Uncategorized">
        <Typography.Text strong>Uncategorized</Typography.Text>
        <Typography.Text type="secondary" className="small">
          Needs review, failed or waiting to upload
        </Typography.Text>
        <Flex gap={4} wrap>
          {railChips(copies).map((c) => (
            <Tag key={c} className="chip">
              {c}
            </Tag>
          ))}
        </Flex>
      </Card>
      <div className="rail-heading">
        <Typography.Text strong>Uploaded</Typography.Text>
        <Typography.Text type="secondary" className="small">
          {field ? `Your uploaded sheets, grouped by ${field}` : "Your uploaded sheets"}
        </Typography.Text>
      </div>
      {!field ? (
        <Notice title="No grouping set" text="Pick an aggregation field in Answer Sheet Format Policy to group uploaded sheets here." />
      ) : !groups.online ? (
        <Notice title="Offline" text="Uploaded sheets show here once the connection is back." />
      ) : groups.loading ? (
        <>
          <Skeleton.Button active block style={{ height: 56 }} />
          <Skeleton.Button active block style={{ height: 56 }} />
        </>
      ) : groups.failed ? (
        <Notice
          title="Couldn't load uploaded sheets"
          text="Check your connection, then try again."
          action={
            <Button size="small" onClick={groups.retry}>
              Retry
            </Button>
          }
        />
      ) : !groups.rows?.length ? (
        <Notice title="Nothing uploaded yet" text={`Uploaded sheets show up here, grouped by ${field}.`} />
      ) : (
        groups.rows.map((g) => {
          const sel: RailSelection = { kind: "group", label: g.label, count: g.count };
          return (
            <Card key={g.label} active={is(sel)} onClick={() => onSelect(sel)} label={g.label}>
              <Typography.Text strong>{g.label}</Typography.Text>
              <Flex gap={6} align="center">
                <Tag color="green">Uploaded</Tag>
                <Typography.Text type="secondary">{sheetsText(g.count)}</Typography.Text>
              </Flex>
            </Card>
          );
        })
      )}
    </Flex>
  );
});
