// The console below the page's controls: status and banners, the pipeline strip, rail, feed and
// detail pane (or the history), with the review drawer and the copy detail over them.
import { useQuery } from "@tanstack/react-query";
import { Flex, Splitter } from "antd";
import { memo, useCallback, useMemo, useState } from "react";
import { groupedQuery, uploadedCountQuery } from "@/service/sheets";
import { aggregationName, feedCounts, feedSource, localDayStart, sameSelection, type FeedFilter, type RailSelection } from "@/rules/consoleView";
import { isDuplicateOnly } from "@/rules/reviewTarget";
import { stageClick, stageCounts, stageTokens, type StageId } from "@/rules/pipeline";
import type { ExamSession } from "@/service/records";
import type { ScanCopy } from "@/rules/scanCopy";
import { DETAIL_WIDTH, PANEL_WIDTHS_KEY, parsePanelWidths, parsePipelineView, PIPELINE_VIEW_KEY, RAIL_WIDTH, type PanelWidths, type PipelineView } from "@/rules/viewPrefs";
import { selectCopies, selectReadingFile, selectSessionCopies, type EngineState } from "@/engine/scanEngine";
import { CopyDetailDialog } from "@/screens/review/CopyDetail";
import { IssuesView } from "@/screens/review/IssuesView";
import { Banners } from "./Banners";
import { DetailPane } from "./DetailPane";
import { DuplicateView } from "./DuplicateView";
import { useFirstSeen, useHandler, useNow, usePanelHeight } from "./hooks";
import { HistoryView } from "./HistoryView";
import { useConsoleNav } from "./nav";
import { PipelineStrip } from "./PipelineStrip";
import { readPref, writePref } from "./prefs";
import { Rail } from "./Rail";
import { ScanFeed } from "./ScanFeed";
import { StatusLine } from "./StatusLine";
import { UploadedGroupTable } from "./UploadedGroupTable";
import { sameValues } from "@/rules/sameness";
import { useEngine, useEngineState } from "./useEngine";

// The panes and the drawer are drawn again only when what they are given changes: the console
// itself is drawn every second and with every change of the engine's state it reads.
const Issues = memo(IssuesView);
const CopyDetail = memo(CopyDetailDialog);

// What the console itself reads of the engine's state; the panes read the rest themselves.
const consoleInputs = (s: EngineState) => ({
  formatUuid: s.formatUuid,
  template: s.template,
  copiesLoaded: s.copiesLoaded,
  session: s.run.session,
  readingFile: selectReadingFile(s),
  inFolder: s.inFolder,
  inputFolder: s.inputFolder,
  online: s.online,
});

export function Console({ examSession, online }: { examSession: ExamSession | null; online: boolean }) {
  const nav = useConsoleNav();
  const engine = useEngine();
  const s = useEngineState(consoleInputs, sameValues);
  const copies = useEngineState(selectCopies);
  const sessionCopies = useEngineState(selectSessionCopies);
  const [selection, setSelection] = useState<RailSelection>({ kind: "computer" });
  const [filter, setFilter] = useState<FeedFilter>("all");
  const [selectedItemName, setSelectedItemName] = useState<string | null>(null);
  const [pipelineView, setPipelineView] = useState<PipelineView>(() => parsePipelineView(readPref(PIPELINE_VIEW_KEY)));
  const [widths, setWidths] = useState<PanelWidths>(() => parsePanelWidths(readPref(PANEL_WIDTHS_KEY)));
  const [base, setBase] = useState<"console" | "history">("console");
  const [panesRef, height] = usePanelHeight();
  const now = useNow(1000);

  // The view under the review drawer is the last of console and history shown.
  if ((nav.view === "history" || nav.view === "console") && nav.view !== base) setBase(nav.view);
  // A new exam session starts from this computer's feed, all statuses.
  const [formatSeen, setFormatSeen] = useState(s.formatUuid);
  if (formatSeen !== s.formatUuid) {
    setFormatSeen(s.formatUuid);
    setSelection({ kind: "computer" });
    setFilter("all");
    setSelectedItemName(null);
  }

  const formatUuid = s.formatUuid;
  const aggregation = examSession?.format_policy?.aggregation_field ?? null;
  const uploaded = useQuery({
    ...uploadedCountQuery(formatUuid),
    enabled: online && !!formatUuid,
  });
  const groups = useQuery({
    ...groupedQuery(formatUuid),
    enabled: online && !!formatUuid && !!aggregation,
  });
  const groupField = aggregation ? aggregationName(s.template, aggregation) : null;

  // When each copy was first seen uploaded: only fresh uploads get a token (the first list's are old).
  const uploadedSeen = useFirstSeen(
    copies.filter((c) => c.status === "uploaded").map((c) => c.itemName),
    s.copiesLoaded,
    now,
    formatUuid,
  );

  // One source for the feed and the strip: both count what the feed lists.
  const hasSession = s.session !== null;
  const day = localDayStart(now);
  const feed = useMemo(() => feedSource(selection, copies, sessionCopies, hasSession, new Date(day)), [selection, copies, sessionCopies, hasSession, day]);
  const listed = useMemo(() => feedCounts(feed.copies), [feed]);
  const reading = s.readingFile !== null;
  const counts = useMemo(
    () => stageCounts({ inFolder: s.inFolder, reading, copies, feed: listed, uploadedCount: uploaded.data }),
    [s.inFolder, reading, copies, listed, uploaded.data],
  );
  const tokens = stageTokens({ now, inbox: counts.inbox, readingFile: s.readingFile, copies, session: s.session, uploadedAt: (itemName) => uploadedSeen.get(itemName) });

  const open = useHandler((c: ScanCopy) => nav.go(isDuplicateOnly(c) ? "duplicate" : "issues", c.itemName));
  // Choosing the rail's selection again returns to this computer's feed; the strip only shows.
  const show = (next: RailSelection, toggle: boolean) => {
    setSelection((cur) => (toggle && sameSelection(cur, next) ? { kind: "computer" } : next));
    setFilter("all");
  };
  const choose = useHandler((next: RailSelection) => show(next, true));
  const onStage = useHandler((id: StageId) => {
    const action = stageClick(id, counts, { online, hasExamSession: examSession !== null, copies });
    if (action.kind === "uploads") show({ kind: "group", label: "all", count: uploaded.data ?? 0 }, false);
    else if (action.kind === "uncategorized") {
      setSelection({ kind: "uncategorized" });
      setFilter(action.filter);
    } else if (action.kind === "drawer") nav.go("issues", action.itemName);
  });
  const onFeed = useHandler(() => choose({ kind: "computer" }));
  const toHistory = useHandler(() => nav.go("history"));
  const toConsole = useHandler(() => nav.go("console"));
  const setView = useHandler((v: PipelineView) => {
    setPipelineView(v);
    writePref(PIPELINE_VIEW_KEY, v);
  });
  const showFeed = selection.kind !== "group";
  const onResizeEnd = (sizes: number[]) => {
    const next = { rail: Math.round(sizes[0] ?? widths.rail), detail: showFeed ? Math.round(sizes[2] ?? widths.detail) : widths.detail };
    setWidths(next);
    writePref(PANEL_WIDTHS_KEY, JSON.stringify(next));
  };
  const onRow = useHandler((itemName: string) => {
    if (selectedItemName === itemName) return setSelectedItemName(null);
    setSelectedItemName(itemName);
    const c = copies.find((x) => x.itemName === itemName);
    if (c) open(c);
  });
  const retryGroups = useHandler(() => void groups.refetch());
  const groupsState = useMemo(
    () => ({ field: groupField, online, loading: groups.isLoading, failed: groups.isError, rows: groups.data, retry: retryGroups }),
    [groupField, online, groups.isLoading, groups.isError, groups.data, retryGroups],
  );

  const drawerView = nav.view === "issues" || nav.view === "duplicate" ? nav.view : null;
  const close = useHandler(() => nav.go(base));
  const compare = useHandler((itemName: string) => nav.go("duplicate", itemName));
  const renderDuplicate = useCallback((c: ScanCopy | null) => <DuplicateView itemName={c?.itemName ?? nav.itemName} onClose={close} />, [nav.itemName, close]);
  const [detail, setDetail] = useState<ScanCopy | null>(null);
  const closeDetail = useHandler(() => setDetail(null));

  return (
    <>
      {base === "history" ? (
        <HistoryView onBack={toConsole} onFix={open} onView={setDetail} />
      ) : (
        <Flex vertical gap={10} className="console">
          <StatusLine view={pipelineView} onView={setView} />
          <Banners />
          <PipelineStrip
            view={pipelineView}
            counts={counts}
            tokens={tokens}
            inputFolder={s.inputFolder}
            onStage={onStage}
            onFeed={onFeed}
            onHistory={toHistory}
          />
          <div ref={panesRef} style={{ height }} className="panes">
            <Splitter key={showFeed ? "feed" : "group"} onResizeEnd={onResizeEnd} style={{ height: "100%" }}>
              <Splitter.Panel defaultSize={widths.rail} min={RAIL_WIDTH.min} max={RAIL_WIDTH.max}>
                <Rail selection={selection} onSelect={choose} online={online} uploadedCount={uploaded.data ?? 0} copies={copies} groups={groupsState} />
              </Splitter.Panel>
              {showFeed ? (
                <Splitter.Panel min={360}>
                  <ScanFeed
                    source={feed}
                    counts={listed}
                    uncategorized={selection.kind === "uncategorized"}
                    now={now}
                    filter={filter}
                    onFilter={setFilter}
                    selectedItemName={selectedItemName}
                    onRow={onRow}
                    onHistory={toHistory}
                  />
                </Splitter.Panel>
              ) : (
                <Splitter.Panel min={420}>
                  <UploadedGroupTable formatUuid={formatUuid} label={selection.label} count={selection.count} groupedBy={groupField} template={s.template} />
                </Splitter.Panel>
              )}
              {showFeed && (
                <Splitter.Panel defaultSize={widths.detail} min={DETAIL_WIDTH.min} max={DETAIL_WIDTH.max}>
                  <DetailPane selectedItemName={selectedItemName} onView={setDetail} onFix={open} />
                </Splitter.Panel>
              )}
            </Splitter>
          </div>
        </Flex>
      )}
      <Issues
        open={drawerView !== null}
        view={drawerView ?? "issues"}
        itemName={nav.itemName}
        copies={copies}
        copiesLoaded={s.copiesLoaded}
        template={s.template}
        online={online && s.online}
        actions={engine}
        onClose={close}
        onCompare={compare}
        renderDuplicate={renderDuplicate}
      />
      <CopyDetail copy={detail} template={s.template} onClose={closeDetail} onFix={open} />
    </>
  );
}
