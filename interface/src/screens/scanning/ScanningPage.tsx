// The scanning page: exam-session picker and controls, status and banners, the pipeline strip,
// rail, feed and detail pane, the history and the review drawer over them, and the idle lock.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Button, Empty, Flex, Splitter, Typography } from "antd";
import { useEffect, useLayoutEffect, useMemo, useRef, useState } from "react";
import { createPortal } from "react-dom";
import { shouldRetry } from "@/service/query";
import { groupedQuery, isSheetQuery, uploadedCountQuery } from "@/service/sheets";
import { aggregationName, sameSelection, type FeedFilter, type RailSelection } from "@/rules/consoleView";
import { isDuplicateOnly } from "@/rules/review";
import { stageClick, stageCounts, stageTokens, type StageId } from "@/rules/pipeline";
import type { ExamSession } from "@/rules/policyTemplate";
import type { ScanCopy } from "@/rules/scanCopy";
import { DETAIL_WIDTH, PANEL_WIDTHS_KEY, parsePanelWidths, parsePipelineView, PIPELINE_VIEW_KEY, RAIL_WIDTH, type PanelWidths, type PipelineView } from "@/rules/viewPrefs";
import { selectCopies, selectReadingFile, selectSessionCopies, selectView } from "@/engine/scanEngine";
import { examSessions } from "@/engine/consoleService";
import { uploadQueue } from "@/engine/uploadQueue";
import { CopyDetailDialog } from "@/screens/review/CopyDetail";
import { IssuesView } from "@/screens/review/IssuesView";
import { useAuthStore } from "@/stores/auth";
import { foldWhileShown } from "@/stores/sideBar";
import { PinDialog } from "@/ui/account/PinDialog";
import { usePanelSlot } from "@/ui/panelSlot";
import { useOnline } from "@/ui/useOnline";
import { Banners } from "./Banners";
import { Controls } from "./Controls";
import { DetailPane } from "./DetailPane";
import { DuplicateView } from "./DuplicateView";
import { FolderDrawer } from "./FolderDrawer";
import { useNow } from "./hooks";
import { HistoryView } from "./HistoryView";
import { IdleCountdown, useIdleLock } from "./IdleLock";
import { lockApp, usePauseOnLock } from "./lock";
import { ConsoleNavContext, useConsoleNav, useRouteNav } from "./nav";
import { PipelineStrip } from "./PipelineStrip";
import { readPref, writePref } from "./prefs";
import { Rail } from "./Rail";
import { ScanFeed } from "./ScanFeed";
import { StatusLine } from "./StatusLine";
import { UploadedGroupTable } from "./UploadedGroupTable";
import { EngineContext, useEngine, useEngineState, usePageEngine, useStateOf } from "./useEngine";
import "./scanning.css";


const asSessions = (data: unknown): ExamSession[] =>
  Array.isArray(data) ? data.filter((s): s is ExamSession => !!s && typeof s === "object" && typeof (s as ExamSession).uuid === "string") : [];

export function ScanningPage() {
  const queryClient = useQueryClient();
  const online = useOnline();
  const user = useAuthStore((s) => s.data);
  const engine = usePageEngine({ uploads: uploadQueue, onUploadedSheetsChanged: () => void queryClient.invalidateQueries({ predicate: (q) => isSheetQuery(q.queryKey) }) });

  // The console wants the width: the side bar folds while it shows and comes back as it was.
  useEffect(() => foldWhileShown(), []);

  // Tried twice at most: the page has its own Retry, and a list that hangs must not keep it "Not ready".
  const sessionsQuery = useQuery({ queryKey: ["exam-sessions"], queryFn: examSessions, retry: (n, e) => n < 1 && shouldRetry(n, e) });
  const sessions = useMemo(() => asSessions(sessionsQuery.data), [sessionsQuery.data]);
  // With exactly one exam session on offer, it is the one.
  const [picked, setChosen] = useState<string | null>(null);
  const chosen = picked ?? (sessions.length === 1 ? sessions[0]!.uuid! : null);
  const examSession = sessions.find((s) => s.uuid === chosen) ?? null;
  useEffect(() => engine.setExamSession(examSession), [engine, examSession]);
  useEffect(() => engine.setUsername(user?.username ?? ""), [engine, user?.username]);
  useEffect(() => engine.setOnline(online), [engine, online]);

  // Entering the page locks at once for a user with a PIN, before the engine may start anything.
  usePauseOnLock(engine);
  useLayoutEffect(() => {
    const u = useAuthStore.getState().data;
    if (u?.has_pin && !u.locked) void lockApp("entry");
  }, [engine]);
  const hasPin = !!user?.has_pin;
  const enabled = hasPin && !user?.locked;
  // Effects run after the entry lock above, so the store already says locked where it locked.
  useEffect(() => {
    const u = useAuthStore.getState().data;
    engine.setEnabled(!!u?.has_pin && !u.locked);
  }, [engine, enabled]);
  const reading = useStateOf(engine, (s) => selectReadingFile(s) !== null);
  const countdown = useIdleLock(enabled && !reading, () => void lockApp("idle"));

  const nav = useRouteNav(examSession !== null);
  const [foldersOpen, setFoldersOpen] = useState(false);
  const slot = usePanelSlot();

  const controls = (
    <Controls
      sessions={sessions}
      loading={sessionsQuery.isLoading}
      chosen={chosen}
      onChoose={setChosen}
      onFolders={() => setFoldersOpen(true)}
      hasPin={hasPin}
      onLock={() => void lockApp("manual")}
    />
  );

  const settledEmpty = !sessionsQuery.isLoading && sessions.length === 0;
  return (
    <EngineContext.Provider value={engine}>
      <ConsoleNavContext.Provider value={nav}>
        <div className="scanning-page" data-testid="scanning-page">
          {!settledEmpty && (slot ? createPortal(controls, slot) : <div className="console-header">{controls}</div>)}
          {settledEmpty ? (
            <NoSessions failed={sessionsQuery.isError} retry={() => void sessionsQuery.refetch()} />
          ) : (
            <Console examSession={examSession} online={online} />
          )}
          <FolderDrawer open={foldersOpen} onClose={() => setFoldersOpen(false)} />
          <IdleCountdown seconds={countdown} />
          <PinDialog open={!!user && !hasPin} required onClose={() => {}} />
        </div>
      </ConsoleNavContext.Provider>
    </EngineContext.Provider>
  );
}

// A failed list is said to have failed: "not allocated" is for a list that came back empty.
function NoSessions({ failed, retry }: { failed: boolean; retry(): void }) {
  return (
    <Flex vertical align="center" justify="center" className="no-sessions" data-testid="no-sessions">
      <Empty
        description={
          <Flex vertical gap={4}>
            <Typography.Text strong>{failed ? "Couldn't load your scanning windows" : "No active scanning windows"}</Typography.Text>
            <Typography.Text type="secondary">
              {failed ? "Check your connection, then try again." : "You're not allocated to any open scanning window right now. Ask the exam cell to assign you to one."}
            </Typography.Text>
          </Flex>
        }
      >
        {failed && <Button onClick={retry}>Retry</Button>}
      </Empty>
    </Flex>
  );
}

function usePanelHeight() {
  const ref = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(480);
  useLayoutEffect(() => {
    const measure = () => {
      const top = ref.current?.getBoundingClientRect().top ?? 0;
      const h = Math.max(260, Math.floor(window.innerHeight - top - 8));
      setHeight((old) => (old === h ? old : h));
    };
    measure();
    window.addEventListener("resize", measure);
    // The strip and banners above change height as the run goes on.
    const o = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    o?.observe(document.body);
    const above = ref.current?.parentElement;
    if (above) for (const child of Array.from(above.children)) if (child !== ref.current) o?.observe(child);
    return () => {
      window.removeEventListener("resize", measure);
      o?.disconnect();
    };
  }, []);
  return [ref, height] as const;
}

function Console({ examSession, online }: { examSession: ExamSession | null; online: boolean }) {
  const nav = useConsoleNav();
  const engine = useEngine();
  const s = useEngineState(selectView);
  const copies = useEngineState(selectCopies);
  const sessionCopies = useEngineState(selectSessionCopies);
  const [selection, setSelection] = useState<RailSelection>({ kind: "computer" });
  const [filter, setFilter] = useState<FeedFilter>("all");
  const [selectedStem, setSelectedStem] = useState<string | null>(null);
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
    setSelectedStem(null);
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
  const [uploadedSeen, setUploadedSeen] = useState<{ at: ReadonlyMap<string, number>; primed: boolean }>({ at: new Map(), primed: false });
  if (s.copiesLoaded) {
    const unseen = copies.filter((c) => c.status === "uploaded" && !uploadedSeen.at.has(c.stem));
    if (unseen.length || !uploadedSeen.primed) {
      const at = new Map(uploadedSeen.at);
      for (const c of unseen) at.set(c.stem, uploadedSeen.primed ? now : 0);
      setUploadedSeen({ at, primed: true });
    }
  }

  const counts = stageCounts({
    inFolder: s.inFolder,
    reading: s.readingFile !== null,
    copies,
    sessionCopies,
    hasSession: s.session !== null,
    uploadedCount: uploaded.data,
  });
  const tokens = stageTokens({ now, inbox: counts.inbox, readingFile: s.readingFile, copies, session: s.session, uploadedAt: (stem) => uploadedSeen.at.get(stem) });

  const open = (c: ScanCopy) => nav.go(isDuplicateOnly(c) ? "duplicate" : "issues", c.stem);
  const choose = (next: RailSelection) => {
    setSelection((cur) => (sameSelection(cur, next) ? { kind: "computer" } : next));
    setFilter("all");
  };
  const onStage = (id: StageId) => {
    const action = stageClick(id, counts, { online, hasExamSession: examSession !== null, copies });
    if (action.kind === "uploads") choose({ kind: "group", label: "all", count: uploaded.data ?? 0 });
    else if (action.kind === "uncategorized") {
      setSelection({ kind: "uncategorized" });
      setFilter(action.filter);
    } else if (action.kind === "drawer") nav.go("issues", action.stem);
  };
  const setView = (v: PipelineView) => {
    setPipelineView(v);
    writePref(PIPELINE_VIEW_KEY, v);
  };
  const showFeed = selection.kind !== "group";
  const onResizeEnd = (sizes: number[]) => {
    const next = { rail: Math.round(sizes[0] ?? widths.rail), detail: showFeed ? Math.round(sizes[2] ?? widths.detail) : widths.detail };
    setWidths(next);
    writePref(PANEL_WIDTHS_KEY, JSON.stringify(next));
  };
  const onRow = (stem: string) => {
    if (selectedStem === stem) return setSelectedStem(null);
    setSelectedStem(stem);
    const c = copies.find((x) => x.stem === stem);
    if (c) open(c);
  };

  const drawerView = nav.view === "issues" || nav.view === "duplicate" ? nav.view : null;
  const close = () => nav.go(base);
  const [detail, setDetail] = useState<ScanCopy | null>(null);

  return (
    <>
      {base === "history" ? (
        <HistoryView onBack={() => nav.go("console")} onFix={open} onView={setDetail} />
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
            onFeed={() => choose({ kind: "computer" })}
            onHistory={() => nav.go("history")}
          />
          <div ref={panesRef} style={{ height }} className="panes">
            <Splitter key={showFeed ? "feed" : "group"} onResizeEnd={onResizeEnd} style={{ height: "100%" }}>
              <Splitter.Panel defaultSize={widths.rail} min={RAIL_WIDTH.min} max={RAIL_WIDTH.max}>
                <Rail
                  selection={selection}
                  onSelect={choose}
                  online={online}
                  uploadedCount={uploaded.data ?? 0}
                  copies={copies}
                  groups={{ field: groupField, online, loading: groups.isLoading, failed: groups.isError, rows: groups.data, retry: () => void groups.refetch() }}
                />
              </Splitter.Panel>
              {showFeed ? (
                <Splitter.Panel min={360}>
                  <ScanFeed selection={selection} filter={filter} onFilter={setFilter} selectedStem={selectedStem} onRow={onRow} onHistory={() => nav.go("history")} />
                </Splitter.Panel>
              ) : (
                <Splitter.Panel min={420}>
                  <UploadedGroupTable formatUuid={formatUuid} label={selection.label} count={selection.count} groupedBy={groupField} template={s.template} />
                </Splitter.Panel>
              )}
              {showFeed && (
                <Splitter.Panel defaultSize={widths.detail} min={DETAIL_WIDTH.min} max={DETAIL_WIDTH.max}>
                  <DetailPane selectedStem={selectedStem} onView={setDetail} onFix={open} />
                </Splitter.Panel>
              )}
            </Splitter>
          </div>
        </Flex>
      )}
      <IssuesView
        open={drawerView !== null}
        view={drawerView ?? "issues"}
        stem={nav.stem}
        copies={copies}
        copiesLoaded={s.copiesLoaded}
        template={s.template}
        online={online && s.online}
        actions={engine}
        onClose={close}
        onCompare={(stem) => nav.go("duplicate", stem)}
        renderDuplicate={(c) => <DuplicateView stem={c?.stem ?? nav.stem} onClose={close} />}
      />
      <CopyDetailDialog copy={detail} template={s.template} onClose={() => setDetail(null)} onFix={open} />
    </>
  );
}
