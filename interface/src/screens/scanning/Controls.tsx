// The page's controls in the panel header: exam-session picker, scan folders, start or pause, lock.
import { FolderOpenOutlined, LockOutlined, PauseOutlined, PlayCircleOutlined } from "@ant-design/icons";
import { Button, Flex, Select } from "antd";
import { Hint } from "@/ui/Hint";
import { startBlocker, sessionLabel } from "@/rules/consoleView";
import type { ExamSession } from "@/service/records";
import { selectFoldersConfigured, selectRunning } from "@/engine/scanEngine";
import { useEngine, useEngineState } from "./useEngine";

export interface ControlsProps {
  sessions: ExamSession[];
  loading: boolean;
  chosen: string | null;
  onChoose(uuid: string): void;
  onFolders(): void;
  hasPin: boolean;
  onLock(): void;
}

export function Controls({ sessions, loading, chosen, onChoose, onFolders, hasPin, onLock }: ControlsProps) {
  const engine = useEngine();
  const running = useEngineState(selectRunning);
  const hasReadingSession = useEngineState((s) => s.run.session !== null);
  const foldersConfigured = useEngineState(selectFoldersConfigured);
  const blocker = startBlocker({ hasExamSession: chosen !== null, foldersConfigured, hasPin });

  return (
    <Flex gap={8} align="center" wrap className="console-controls">
      <Select
        aria-label="Exam session"
        style={{ minWidth: 300 }}
        placeholder="Select the question paper to scan"
        loading={loading}
        disabled={running}
        value={chosen ?? undefined}
        onChange={onChoose}
        options={sessions.map((s) => ({ value: s.uuid!, label: sessionLabel(s) }))}
      />
      <Hint title="Scan folders">
        <Button icon={<FolderOpenOutlined />} onClick={onFolders} aria-label="Scan folders" />
      </Hint>
      {running ? (
        <Button icon={<PauseOutlined />} onClick={() => engine.pause()}>
          Pause
        </Button>
      ) : (
        <Hint title={blocker}>
          <Button type="primary" icon={<PlayCircleOutlined />} disabled={blocker !== null} onClick={() => engine.start()}>
            {hasReadingSession ? "Resume scanning" : "Start scanning"}
          </Button>
        </Hint>
      )}
      {hasPin && (
        <Hint title="Lock the app now. Unlock with your PIN.">
          <Button icon={<LockOutlined />} onClick={onLock}>
            Lock
          </Button>
        </Hint>
      )}
    </Flex>
  );
}
