// The scanning page: exam-session picker and controls in the panel header, the console below
// them, the folder drawer, the PIN dialog and the idle lock.
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Button, Empty, Flex, Typography } from "antd";
import { useEffect, useLayoutEffect, useMemo, useState } from "react";
import { createPortal } from "react-dom";
import { shouldRetry } from "@/service/query";
import { isSheetQuery } from "@/service/sheets";
import { examSessions } from "@/service/records";
import { selectReadingFile } from "@/engine/scanEngine";
import { uploadQueue } from "@/engine/uploadQueue";
import { useAuthStore } from "@/stores/auth";
import { foldWhileShown } from "@/stores/sideBar";
import { PinDialog } from "@/ui/account/PinDialog";
import { usePanelSlot } from "@/ui/panelSlot";
import { useOnline } from "@/ui/useOnline";
import { Console } from "./Console";
import { Controls } from "./Controls";
import { FolderDrawer } from "./FolderDrawer";
import { useCloseQuestion } from "./useCloseQuestion";
import { IdleCountdown, useIdleLock } from "./IdleLock";
import { lockApp, usePauseOnLock } from "./lock";
import { ConsoleNavContext, useRouteNav } from "./nav";
import { EngineContext, usePageEngine, useStateOf } from "./useEngine";
import "./scanning.css";

export function ScanningPage() {
  const queryClient = useQueryClient();
  const online = useOnline();
  const user = useAuthStore((s) => s.data);
  const engine = usePageEngine({ uploads: uploadQueue, onUploadedSheetsChanged: () => void queryClient.invalidateQueries({ predicate: (q) => isSheetQuery(q.queryKey) }) });

  useCloseQuestion(engine);

  // The console wants the width: the side bar folds while it shows and comes back as it was.
  useEffect(() => foldWhileShown(), []);

  // Tried twice at most: the page has its own Retry, and a list that hangs must not keep it "Not ready".
  const sessionsQuery = useQuery({ queryKey: ["exam-sessions"], queryFn: examSessions, retry: (n, e) => n < 1 && shouldRetry(n, e) });
  const sessions = useMemo(() => sessionsQuery.data ?? [], [sessionsQuery.data]);
  // With exactly one exam session on offer, it is the one.
  const [picked, setChosen] = useState<string | null>(null);
  const chosen = picked ?? (sessions.length === 1 ? sessions[0]!.uuid : null);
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
