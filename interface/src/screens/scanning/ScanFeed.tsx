// The scan feed: this session's (or today's, or the uncategorized) copies, newest first. Its source
// and counts come from the console, which shows the same counts on the pipeline strip.
import { Button, Flex, Pagination, Tag, Typography } from "antd";
import { memo, useState } from "react";
import { fieldValue } from "@/rules/copyValues";
import { copyStatusText, fieldDisplayName } from "@/rules/review";
import { FEED_PAGE, FRESH_ROW_MS, pagerText, type FeedFilter, type FeedSource } from "@/rules/consoleView";
import { clockTime } from "@/rules/history";
import type { ScanCopy } from "@/rules/scanCopy";
import type { SessionTemplate } from "@/service/records";
import { selectCopies, selectReadingFile } from "@/engine/scanEngine";
import { StatusPill } from "@/screens/review/StatusPill";
import { useFirstSeen, useMoreToTheRight } from "./hooks";
import { statusTextClass } from "./parts";
import { useEngineState } from "./useEngine";

export interface ScanFeedProps {
  source: FeedSource;
  counts: Record<FeedFilter, number>;
  // The "Uncategorized" list, which never shows the file being read.
  uncategorized: boolean;
  now: number;
  filter: FeedFilter;
  onFilter(f: FeedFilter): void;
  selectedItemName: string | null;
  onRow(itemName: string): void;
  onHistory(): void;
}

export function ScanFeed({ source, counts, uncategorized, now, filter, onFilter, selectedItemName, onRow, onHistory }: ScanFeedProps) {
  const copies = useEngineState(selectCopies);
  const loaded = useEngineState((s) => s.copiesLoaded);
  const formatUuid = useEngineState((s) => s.formatUuid);
  const template = useEngineState((s) => s.template);
  const readingFile = useEngineState(selectReadingFile);
  const pageKey = `${filter}|${uncategorized}`;
  const [paging, setPaging] = useState({ key: pageKey, page: 0 });
  const page = paging.key === pageKey ? paging.page : 0;
  const setPage = (p: number) => setPaging({ key: pageKey, page: p });
  const rows = filter === "all" ? source.copies : source.copies.filter((c) => c.status === filter);
  const fields = template?.fields ?? [];
  const shown = rows.slice(page * FEED_PAGE, (page + 1) * FEED_PAGE);

  // Rows of copies that appeared after the first list light up once, whatever filter or page shows them.
  const seen = useFirstSeen(
    copies.map((c) => c.itemName),
    loaded,
    now,
    formatUuid,
  );
  const fresh = (itemName: string) => now - (seen.get(itemName) ?? 0) < FRESH_ROW_MS;
  const chips: [FeedFilter, string][] = [
    ["all", "All"],
    ["review", "Review"],
    ["rejected", "Rejected"],
  ];
  const [scrollBox, moreRight] = useMoreToTheRight<HTMLDivElement>();
  const nowRow = readingFile && filter === "all" && !uncategorized && page === 0;
  const empty = rows.length === 0 && !nowRow;

  return (
    <Flex vertical className="feed" data-testid="scan-feed">
      <Flex justify="space-between" align="center" gap={8} wrap className="pane-head">
        <div>
          <Typography.Text strong className="pane-title">
            {source.title}
          </Typography.Text>
          <Typography.Text type="secondary" className="small block">
            {source.caption}
          </Typography.Text>
        </div>
        <Flex gap={6} align="center" wrap>
          {chips.map(([f, label]) => (
            <Tag.CheckableTag key={f} checked={filter === f} onChange={() => onFilter(f)}>
              {label} {counts[f]}
            </Tag.CheckableTag>
          ))}
          <Button size="small" type="link" onClick={onHistory}>
            Full history
          </Button>
        </Flex>
      </Flex>
      {empty ? (
        <div className="empty-state">
          <Typography.Text strong>{filter !== "all" ? "Nothing here" : source.emptyTitle}</Typography.Text>
          <Typography.Text type="secondary">{filter !== "all" ? "No copies with this status in the feed." : source.emptyText}</Typography.Text>
        </div>
      ) : (
        <div ref={scrollBox} className={`table-scroll${moreRight ? " more-right" : ""}`} data-more-right={moreRight || undefined}>
          <table className="copy-table feed-table">
            <thead>
              <tr>
                <th>Time</th>
                {fields.map((f) => (
                  <th key={f.id}>{fieldDisplayName(template, f.id)}</th>
                ))}
                <th className="col-status">Status</th>
                <th className="col-what">What happened</th>
              </tr>
            </thead>
            <tbody>
              {nowRow && (
                <tr className="now-row">
                  <td>Now</td>
                  <td colSpan={Math.max(1, fields.length)} className="file-cell">
                    {readingFile!.split(/[\\/]/).pop()}
                  </td>
                  <td className="col-status">
                    <Tag color="processing">Reading</Tag>
                  </td>
                  <td className="col-what text-muted">Finding marks &amp; bubbles…</td>
                </tr>
              )}
              {shown.map((c) => (
                <FeedRow key={c.itemName} copy={c} template={template} selected={selectedItemName === c.itemName} fresh={fresh(c.itemName)} onRow={onRow} />
              ))}
            </tbody>
          </table>
        </div>
      )}
      {rows.length > FEED_PAGE && (
        <Flex justify="flex-end" className="pager">
          <Pagination
            size="small"
            simple
            current={page + 1}
            pageSize={FEED_PAGE}
            total={rows.length}
            onChange={(p) => setPage(p - 1)}
            showTotal={(total) => pagerText(page, total)}
          />
        </Flex>
      )}
    </Flex>
  );
}

interface FeedRowProps {
  copy: ScanCopy;
  template: SessionTemplate | null;
  selected: boolean;
  fresh: boolean;
  onRow(itemName: string): void;
}

// One copy's row, drawn again only when the copy, its selection or its highlight changes.
const FeedRow = memo(function FeedRow({ copy: c, template, selected, fresh, onRow }: FeedRowProps) {
  const text = copyStatusText(template, c);
  return (
    <tr className={`${selected ? "selected" : ""} ${fresh ? "fresh" : ""}`} onClick={() => onRow(c.itemName)} title={c.fileName} data-stem={c.itemName}>
      <td className="mono">{clockTime(c.scannedAt)}</td>
      {(template?.fields ?? []).map((f) => {
        const v = fieldValue(c, f.id);
        return (
          <td key={f.id} className={`mono${v.includes("_") ? " text-warn" : ""}`}>
            {v || "—"}
          </td>
        );
      })}
      <td className="col-status">
        <StatusPill status={c.status} />
      </td>
      <td className={`col-what ${statusTextClass(c.status)}`} title={text}>
        {text}
      </td>
    </tr>
  );
});
