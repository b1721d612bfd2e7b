// The console state with its sub-text, the pause-on-review switch, the connection pill and the
// pipeline view switch.
import { Flex, Segmented, Switch, Tag, Typography } from "antd";
import { memo } from "react";
import { CONSOLE_STATE_TEXTS } from "@/rules/consoleState";
import type { PipelineView } from "@/rules/viewPrefs";
import { selectConsoleState } from "@/engine/scanEngine";
import { useEngine, useEngineState } from "./useEngine";

export const StatusLine = memo(function StatusLine({ view, onView }: { view: PipelineView; onView(v: PipelineView): void }) {
  const engine = useEngine();
  const state = useEngineState(selectConsoleState);
  const pauseOnIssue = useEngineState((s) => s.pauseOnIssue);
  const online = useEngineState((s) => s.online);
  const text = CONSOLE_STATE_TEXTS[state];
  const scanning = state === "running" || state === "running-offline";
  return (
    <Flex justify="space-between" align="center" wrap gap={12} className="console-status">
      <Flex align="center" gap={10} data-testid="console-state">
        <span className={`status-dot status-${state}${scanning ? " pulsing" : ""}`} aria-hidden />
        <Typography.Text strong>{text.label}</Typography.Text>
        <Typography.Text type="secondary">{text.sub}</Typography.Text>
      </Flex>
      <Flex align="center" gap={16} wrap>
        <Flex align="center" gap={8}>
          <Switch size="small" checked={pauseOnIssue} onChange={(v) => void engine.setPauseOnIssue(v)} aria-label="Pause when a copy needs review" />
          <Typography.Text>Pause when a copy needs review</Typography.Text>
        </Flex>
        <Tag color={online ? "green" : "red"} variant="outlined" style={{ marginInlineEnd: 0 }}>
          {online ? "Connected" : "Offline"}
        </Tag>
        <Segmented<PipelineView>
          size="small"
          value={view}
          onChange={onView}
          options={[
            { value: "detailed", label: "Detailed" },
            { value: "compact", label: "Compact" },
          ]}
        />
      </Flex>
    </Flex>
  );
});
