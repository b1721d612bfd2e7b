// The console's banners above the pipeline strip, in their fixed order.
import { Alert, Button, Flex, type AlertProps } from "antd";
import { memo, useState } from "react";
import { recheck } from "@/service";
import { banners, type Banner } from "@/rules/consoleView";
import { runView, STREAK_STOP_TEXT } from "@/rules/consoleState";
import { isDuplicateOnly } from "@/rules/reviewTarget";
import { unopenedNotice } from "@/rules/unopenedRecords";
import { strayNotice } from "@/rules/watchFolder";
import { selectCopies, selectFolderEmpty, type EngineState } from "@/engine/scanEngine";
import { useConsoleNav } from "./nav";
import { sameValues } from "@/rules/sameness";
import { useEngine, useEngineState } from "./useEngine";

// What the banners are made of.
const bannerInputs = (s: EngineState) => {
  const run = runView(s.run);
  return {
    pauseReason: run.pauseReason,
    error: run.error,
    notice: run.notice,
    blankPageFailed: s.blankPageFailed,
    attentionItemName: run.attentionItemName,
    online: s.online,
    folderEmpty: selectFolderEmpty(s),
    unopened: s.unopened,
    openedRecords: s.openedRecords,
    running: run.running,
    readingFile: run.readingFile,
    inFolder: s.inFolder,
    reads: run.session?.reads.length ?? 0,
    strays: s.strays,
    template: s.template,
  };
};

export const Banners = memo(function Banners() {
  const engine = useEngine();
  const nav = useConsoleNav();
  const s = useEngineState(bannerInputs, sameValues);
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
    folderEmpty: s.folderEmpty,
    unopened: unopenedNotice(s.unopened, s.openedRecords),
    strays: strayNotice({
      running: s.running,
      reading: s.readingFile !== null,
      inFolder: s.inFolder,
      reads: s.reads,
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
            return <BannerAlert key="error" type="error" of={b} />;
          case "review":
            return (
              <BannerAlert
                key="review"
                type="warning"
                of={b}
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
              <BannerAlert
                key="offline"
                type="warning"
                of={b}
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
              <BannerAlert
                key="blank"
                type="warning"
                of={b}
                action={
                  <Button size="small" onClick={() => engine.retryBlankPage()}>
                    Try again
                  </Button>
                }
              />
            );
          case "notice":
            return <BannerAlert key="notice" type="info" of={b} closable={{ onClose: () => engine.dismissNotice() }} />;
          case "unopened":
            return <BannerAlert key="unopened" type="warning" of={b} data-testid="unopened-banner" />;
          case "strays":
            return <BannerAlert key="strays" type="warning" of={b} data-testid="strays-banner" />;
          case "empty":
            return <BannerAlert key="empty" type="info" of={b} />;
        }
      })}
    </Flex>
  );
});

// Every banner shows its title and text beside the icon of its type; some add what to do about it.
function BannerAlert({ of, ...alert }: Omit<AlertProps, "title" | "description" | "showIcon" | "banner"> & { of: Banner }) {
  return <Alert showIcon title={of.title} description={of.text} {...alert} />;
}
