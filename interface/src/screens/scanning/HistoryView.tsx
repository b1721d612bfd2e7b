// The scan history of this exam session on this computer: search, filters, minute groups, the
// per-value summary, the session's reading rate and the CSV export.
import { ArrowLeftOutlined, DownloadOutlined } from "@ant-design/icons";
import { Button, Flex, Input, Tag, Typography } from "antd";
import { useCallback, useEffect, useMemo, useRef, useState } from "react";
import { toast } from "sonner";
import { dialog } from "@/native";
import { writeTextFile } from "@/native/files";
import { fieldValue } from "@/rules/copyValues";
import { copyStatusText, fieldDisplayName } from "@/rules/review";
import {
  clockTime,
  filterCount,
  footerText,
  groupByMinute,
  HISTORY_FILTERS,
  HISTORY_PAGE,
  historyRows,
  minuteHeader,
  sessionStats,
  showThumbnails,
  summaryRows,
  summaryTitle,
  type HistoryFilter,
} from "@/rules/history";
import { CSV_BOM, csvSavePath, exportFileName, exportHistoryCsv, SAVE_FAILED_TEXT, savedText } from "@/rules/historyCsv";
import type { ScanCopy } from "@/rules/scanCopy";
import { selectCopies } from "@/engine/scanEngine";
import { useMoreToTheRight, useNow } from "./hooks";
import { copyPdfPath, PagePicture } from "./preview";
import { DigitText } from "@/screens/review/DigitText";
import { StatusPill } from "@/screens/review/StatusPill";
import { statusTextClass } from "./parts";
import { useEngineState } from "./useEngine";

export interface HistoryViewProps {
  onBack(): void;
  onFix(c: ScanCopy): void;
  onView(c: ScanCopy): void;
}

function useWidth<T extends HTMLElement>() {
  const ref = useRef<T>(null);
  const [width, setWidth] = useState<number | null>(null);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof ResizeObserver === "undefined") return;
    const o = new ResizeObserver(([e]) => setWidth(e!.contentRect.width));
    o.observe(el);
    return () => o.disconnect();
  }, []);
  return [ref, width] as const;
}

function Thumb({ copy }: { copy: ScanCopy }) {
  const ref = useRef<HTMLDivElement>(null);
  const [visible, setVisible] = useState(false);
  useEffect(() => {
    const el = ref.current;
    if (!el || typeof IntersectionObserver === "undefined") return;
    const o = new IntersectionObserver(([e]) => e?.isIntersecting && setVisible(true));
    o.observe(el);
    return () => o.disconnect();
  }, []);
  // Thumbnails ask for the page only once they scroll into view.
  return (
    <div ref={ref} className="mini-thumb">
      {visible && <PagePicture pdfPath={copyPdfPath(copy)} alt="" />}
    </div>
  );
}

export function HistoryView({ onBack, onFix, onView }: HistoryViewProps) {
  const copies = useEngineState(selectCopies);
  const loaded = useEngineState((s) => s.copiesLoaded);
  const template = useEngineState((s) => s.template);
  const session = useEngineState((s) => s.run.session);
  const policyName = useEngineState((s) => s.examSession?.format_policy?.name);
  const formatShortName = useEngineState((s) => s.formatShortName);
  // Any change of search, filter or order starts again from the first page.
  const [query, setQuery] = useState({ filter: "all" as HistoryFilter, search: "", oldestFirst: false, size: HISTORY_PAGE });
  const { filter, search, oldestFirst, size } = query;
  const change = (c: Partial<typeof query>) => setQuery((q) => ({ ...q, ...c, size: HISTORY_PAGE }));
  const [saving, setSaving] = useState(false);
  const now = useNow(1000);
  const [listRef, width] = useWidth<HTMLDivElement>();
  const [scrollBox, moreRight] = useMoreToTheRight<HTMLDivElement>();
  const listBox = useCallback(
    (el: HTMLDivElement | null) => {
      listRef.current = el;
      scrollBox(el);
    },
    [listRef, scrollBox],
  );

  const rows = useMemo(() => historyRows(copies, filter, search, oldestFirst), [copies, filter, search, oldestFirst]);
  const shown = rows.slice(0, size);
  const groups = groupByMinute(shown);
  const fields = template?.fields ?? [];
  const thumbs = showThumbnails(width, fields.length);
  const summary = summaryRows(template, copies);
  const stats = sessionStats(session, now);

  const exportCsv = async () => {
    setSaving(true);
    try {
      const chosen = await dialog.save({ defaultPath: exportFileName(formatShortName, new Date()), filters: [{ name: "CSV", extensions: ["csv"] }] });
      if (!chosen) return;
      await writeTextFile(csvSavePath(chosen), CSV_BOM + exportHistoryCsv(template, rows));
      toast.success(savedText(rows.length));
    } catch (e) {
      console.error("[HistoryView] export failed:", e);
      toast.error(SAVE_FAILED_TEXT);
    } finally {
      setSaving(false);
    }
  };

  return (
    <Flex vertical gap={12} className="history" data-testid="history">
      <Flex justify="space-between" align="flex-end" wrap gap={12}>
        <div>
          <Button type="link" icon={<ArrowLeftOutlined />} onClick={onBack} style={{ paddingInline: 0 }}>
            Scanning console
          </Button>
          <Typography.Title level={4} style={{ margin: 0 }}>
            Scan history
          </Typography.Title>
          <Typography.Text type="secondary">Every copy of {policyName || "this paper"} scanned on this computer, newest first.</Typography.Text>
        </div>
        <Button icon={<DownloadOutlined />} disabled={rows.length === 0} loading={saving} onClick={() => void exportCsv()}>
          Export CSV
        </Button>
      </Flex>
      <Flex gap={8} wrap align="center">
        {HISTORY_FILTERS.map((f) => (
          <Tag.CheckableTag key={f.id} checked={filter === f.id} onChange={() => change({ filter: f.id })}>
            {f.label} {filterCount(copies, f.id)}
          </Tag.CheckableTag>
        ))}
        <Input.Search allowClear placeholder="Search file name or IDs" value={search} onChange={(e) => change({ search: e.target.value })} style={{ width: 260 }} aria-label="Search" />
        <Button size="small" onClick={() => change({ oldestFirst: !oldestFirst })}>
          {oldestFirst ? "Oldest first" : "Newest first"}
        </Button>
      </Flex>
      <div className="history-body">
        <div
          className={`history-list${moreRight ? " more-right" : ""}`}
          data-more-right={moreRight || undefined}
          ref={listBox}
        >
          {!loaded ? (
            <Typography.Text type="secondary">Loading copies…</Typography.Text>
          ) : copies.length === 0 ? (
            <div className="empty-state">
              <Typography.Text strong>No copies scanned yet</Typography.Text>
              <Typography.Text type="secondary">Every copy of this paper you scan on this computer shows up here — uploaded, waiting for review or rejected.</Typography.Text>
            </div>
          ) : rows.length === 0 ? (
            <Typography.Text type="secondary">No copies match this search or filter.</Typography.Text>
          ) : (
            <>
              <table className="copy-table history-table">
                <thead>
                  <tr>
                    {thumbs && <th aria-label="Page" />}
                    <th>Time</th>
                    {fields.map((f) => (
                      <th key={f.id}>{fieldDisplayName(template, f.id)}</th>
                    ))}
                    <th>Status</th>
                    <th className="col-what">What happened</th>
                    <th aria-label="Action" className="col-action" />
                  </tr>
                </thead>
                {groups.map((g) => (
                  <tbody key={`${g.minute}-${g.copies[0]!.itemName}`}>
                    <tr className="minute-row">
                      <td colSpan={fields.length + (thumbs ? 5 : 4)}>{minuteHeader(g, new Date(now))}</td>
                    </tr>
                    {g.copies.map((c) => {
                      const text = copyStatusText(template, c);
                      return (
                        <tr key={c.itemName} title={c.fileName} data-stem={c.itemName}>
                          {thumbs && (
                            <td>
                              <Thumb copy={c} />
                            </td>
                          )}
                          <td className="mono">{clockTime(c.scannedAt)}</td>
                          {fields.map((f) => (
                            <td key={f.id} className="mono">
                              <DigitText value={fieldValue(c, f.id)} />
                            </td>
                          ))}
                          <td>
                            <StatusPill status={c.status} />
                          </td>
                          <td className={`col-what ${statusTextClass(c.status)}`}>{text}</td>
                          <td className="col-action">
                            {c.status === "review" ? (
                              <Button size="small" type="primary" onClick={() => onFix(c)}>
                                Fix
                              </Button>
                            ) : (
                              <Button size="small" onClick={() => onView(c)}>
                                View
                              </Button>
                            )}
                          </td>
                        </tr>
                      );
                    })}
                  </tbody>
                ))}
              </table>
              {rows.length > shown.length && (
                <Button block onClick={() => setQuery((q) => ({ ...q, size: q.size + HISTORY_PAGE }))} style={{ marginTop: 8 }}>
                  Load older
                </Button>
              )}
              <Typography.Text type="secondary" className="small block" style={{ marginTop: 8 }}>
                {footerText(shown.length, rows.length)}
              </Typography.Text>
            </>
          )}
        </div>
        <aside className="summary" data-testid="history-summary">
          <Typography.Text strong className="block">
            {summaryTitle(template)}
          </Typography.Text>
          <Typography.Text type="secondary" className="small block">
            Copies read on this computer
          </Typography.Text>
          {summary.length === 0 ? (
            <Typography.Text type="secondary" className="small">
              Nothing read yet.
            </Typography.Text>
          ) : (
            <ul className="summary-rows">
              {summary.map((r) => (
                <li key={r.notRead ? "\u0000not-read" : r.value} className={r.notRead ? "not-read" : ""}>
                  <Flex justify="space-between" gap={8}>
                    <span className="mono">{r.value}</span>
                    <span>
                      {r.review > 0 && <span className="text-warn small">{r.review} review · </span>}
                      <strong>{r.count}</strong>
                    </span>
                  </Flex>
                  <div className="bar">
                    <div style={{ width: `${Math.round(r.share * 100)}%` }} />
                  </div>
                </li>
              ))}
            </ul>
          )}
          <Typography.Text strong className="block" style={{ marginTop: 16 }}>
            Session
          </Typography.Text>
          <dl className="facts">
            <dt>Started</dt>
            <dd>{stats.started}</dd>
            <dt>Elapsed</dt>
            <dd>{stats.elapsed}</dd>
            <dt>Average read</dt>
            <dd>{stats.averageRead}</dd>
            <dt>Rate</dt>
            <dd>{stats.rate}</dd>
          </dl>
        </aside>
      </div>
    </Flex>
  );
}
