// The scanning page's review and uploads on their own: the console engine for the first exam
// session, its upload drain, the copies that need a person and the review drawer over them.
import { useQuery } from "@tanstack/react-query";
import { useNavigate, useSearch } from "@tanstack/react-router";
import { Button, List, Space, Typography } from "antd";
import { useEffect, useMemo, useState, useSyncExternalStore } from "react";
import { examSessions, serviceConsole } from "@/engine/consoleService";
import { ScanEngine, selectCopies } from "@/engine/scanEngine";
import { uploadQueue } from "@/engine/uploadQueue";
import { copyStatusText, isDuplicateOnly } from "@/rules/review";
import type { ScanCopy } from "@/rules/scanCopy";
import type { ScanningSearch } from "@/rules/search";
import { useAuthStore } from "@/stores/auth";
import { useOnline } from "@/ui/useOnline";
import { CopyDetailDialog } from "./CopyDetail";
import { IssuesView } from "./IssuesView";
import { StatusPill } from "./StatusPill";

export function useScanEngine(): ScanEngine {
  const [engine] = useState(() => new ScanEngine({ service: serviceConsole, uploads: uploadQueue }));
  useEffect(() => {
    void engine.mount();
    return () => engine.dispose();
  }, [engine]);
  return engine;
}

export function ScanningReviewPage() {
  const engine = useScanEngine();
  const state = useSyncExternalStore(engine.state.subscribe, engine.state.get);
  const online = useOnline();
  const username = useAuthStore((s) => s.data?.username ?? "");
  const sessions = useQuery({ queryKey: ["exam-sessions"], queryFn: examSessions });
  const search = useSearch({ strict: false }) as ScanningSearch;
  const navigate = useNavigate();
  const [detail, setDetail] = useState<ScanCopy | null>(null);

  useEffect(() => engine.setUsername(username), [engine, username]);
  useEffect(() => engine.setOnline(online), [engine, online]);
  useEffect(() => engine.setExamSession(sessions.data?.[0] ?? null), [engine, sessions.data]);

  const copies = useMemo(() => selectCopies(state), [state]);
  const go = (next: ScanningSearch) => void navigate({ to: ".", search: next });
  const open = search.view === "issues" || search.view === "duplicate";

  return (
    <div data-testid="scanning-page" style={{ padding: 24 }}>
      <Space style={{ justifyContent: "space-between", width: "100%" }}>
        <Typography.Title level={3} style={{ margin: 0 }}>
          {state.examSession?.format_policy?.name ?? "Scanning"}
        </Typography.Title>
        <Space>
          {state.running ? (
            <Button onClick={() => engine.pause()}>Pause</Button>
          ) : (
            <Button onClick={() => engine.start()} disabled={!state.template || !state.inputFolder || !state.outputFolder}>
              Start
            </Button>
          )}
          <Button type="primary" onClick={() => go({ view: "issues" })}>
            Review
          </Button>
        </Space>
      </Space>
      <List
        style={{ marginTop: 16 }}
        loading={!state.copiesLoaded && !!state.outputFolder}
        dataSource={copies}
        locale={{ emptyText: state.outputFolder ? "No copies yet" : "Choose the scan folders first" }}
        renderItem={(c) => (
          <List.Item
            data-testid={`copy-${c.stem}`}
            actions={[
              <Button key="view" size="small" onClick={() => setDetail(c)}>
                View
              </Button>,
            ]}
          >
            <Space>
              <StatusPill status={c.status} />
              <Typography.Text>{c.fileName}</Typography.Text>
              <Typography.Text type="secondary">{copyStatusText(state.template, c)}</Typography.Text>
            </Space>
          </List.Item>
        )}
      />
      <IssuesView
        open={open}
        view={search.view === "duplicate" ? "duplicate" : "issues"}
        stem={search.stem}
        copies={copies}
        copiesLoaded={state.copiesLoaded}
        template={state.template}
        online={online && state.online}
        actions={engine}
        onClose={() => go({})}
        onCompare={(stem) => go({ view: "duplicate", stem })}
      />
      <CopyDetailDialog copy={detail} template={state.template} onClose={() => setDetail(null)} onFix={(c) => go({ view: isDuplicateOnly(c) ? "duplicate" : "issues", stem: c.stem })} />
    </div>
  );
}
