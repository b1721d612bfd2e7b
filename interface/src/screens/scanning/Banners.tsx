// The console's banners above the pipeline strip, in their fixed order.
import { Alert, Button, Flex } from "antd";
import { useState } from "react";
import { recheck } from "@/service";
import { banners } from "@/rules/consoleView";
import { STREAK_STOP_TEXT } from "@/rules/consoleState";
import { isDuplicateOnly } from "@/rules/reviewTarget";
import { unopenedNotice } from "@/rules/unopenedRecords";
import { strayNotice } from "@/rules/watchFolder";
import { selectCopies, selectFolderEmpty, selectView } from "@/engine/scanEngine";
import { useConsoleNav } from "./nav";
import { useEngine, useEngineState } from "./useEngine";

export function Banners() {
  const engine = useEngine();
  const nav = useConsoleNav();
  const s = useEngineState(selectView);
  const copies = useEngineState(selectCopies);
  const [checking, setChecking] = useState(false);
  const retry = () => {
    setChecking(true);
    void recheck().finally(() => setChecking(false));
  };
  const attention = s.attentionItemName ? (copies.find((c) => c.itemName === s.attentionItemName) ?? null) : null;
  const list = banners({
    pauseReason: s.pauseReason,
    error: s.error,
    notice: s.notice,
    blankPageFailed: s.blankPageFailed,
    streakStop: s.error === STREAK_STOP_TEXT,
    attention,
    online: s.online,
    copies,
    folderEmpty: selectFolderEmpty(s),
    unopened: unopenedNotice(s.unopened, s.openedRecords),
    strays: strayNotice({
      running: s.running,
      reading: s.readingFile !== null,
      inFolder: s.inFolder,
      reads: s.session?.reads.length ?? 0,
      strays: s.strays,
    }),
    template: s.template,
  });
  if (!list.length) return null;
  return (
    <Flex vertical gap={8} className="console-banners">
      {list.map((b) => {
        switch (b.kind) {
          case "error":
            return <Alert key="error" type="error" showIcon title={b.title} description={b.text} />;
          case "review":
            return (
              <Alert
                key="review"
                type="warning"
                showIcon
                title={b.title}
                description={b.text}
                action={
                  <Flex gap={8}>
                    <Button
                      size="small"
                      onClick={() => {
                        engine.dismissAttention();
                        engine.start();
                      }}
                    >
                      Keep scanning
                    </Button>
                    <Button size="small" type="primary" onClick={() => nav.go(isDuplicateOnly(b.copy) ? "duplicate" : "issues", b.copy.itemName)}>
                      Review now →
                    </Button>
                  </Flex>
                }
              />
            );
          case "offline":
            return (
              <Alert
                key="offline"
                type="warning"
                showIcon
                title={b.title}
                description={b.text}
                action={
                  // Asks the service now: once it answers the console is online and the uploads go.
                  <Button size="small" loading={checking} onClick={retry}>
                    Retry now
                  </Button>
                }
              />
            );
          case "blank":
            return (
              <Alert
                key="blank"
                type="warning"
                showIcon
                title={b.title}
                description={b.text}
                action={
                  <Button size="small" onClick={() => engine.retryBlankPage()}>
                    Try again
                  </Button>
                }
              />
            );
          case "notice":
            return (
              <Alert key="notice" type="info" showIcon closable={{ onClose: () => engine.dismissNotice() }} title={b.title} description={b.text} />
            );
          case "unopened":
            return <Alert key="unopened" type="warning" showIcon title={b.title} description={b.text} data-testid="unopened-banner" />;
          case "strays":
            return <Alert key="strays" type="warning" showIcon title={b.title} description={b.text} data-testid="strays-banner" />;
          case "empty":
            return <Alert key="empty" type="info" showIcon title={b.title} description={b.text} />;
        }
      })}
    </Flex>
  );
}
