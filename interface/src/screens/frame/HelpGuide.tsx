// The help button of the current panel and its drawer of manuals.
import { FileOutlined, FilePptOutlined, FileWordOutlined, QuestionCircleOutlined, VideoCameraOutlined } from "@ant-design/icons";
import { useQuery } from "@tanstack/react-query";
import { Button, Card, Drawer, Flex, Typography } from "antd";
import { useEffect, useRef, useState } from "react";
import { opener } from "@/native";
import { manualsQuery } from "@/service/frame";
import { externalUrl, helpLabel, manualKind, startHelpNudge, type HelpNudge, type Manual, type MappedPanel } from "@/rules/panels";

const KIND_ICON = { video: <VideoCameraOutlined />, slides: <FilePptOutlined />, document: <FileWordOutlined />, other: <FileOutlined /> };

export function HelpGuide({ panel }: { panel: MappedPanel | null }) {
  const manuals = useQuery({
    ...manualsQuery<Manual>(panel?.uuid),
    enabled: !!panel,
    staleTime: 300000,
  });
  const list = Array.isArray(manuals.data) ? manuals.data : [];
  const [open, setOpen] = useState(false);
  const [nudge, setNudge] = useState<HelpNudge>("idle");
  const stopNudge = useRef<() => void>(() => {});
  const drawer = useRef<HTMLDivElement>(null);
  const has = list.length > 0;
  const uuid = panel?.uuid;

  useEffect(() => {
    if (!has) return;
    const stop = startHelpNudge(setNudge);
    stopNudge.current = stop;
    return stop;
  }, [uuid, has]);

  if (!has || !panel) return null;
  const label = helpLabel(list);
  return (
    <>
      <Button
        type={nudge === "idle" ? "text" : "primary"}
        ghost={nudge !== "idle"}
        icon={<QuestionCircleOutlined />}
        onClick={() => {
          stopNudge.current();
          setNudge("idle");
          setOpen(true);
        }}
        aria-label={label}
      >
        {nudge === "expanded" ? label : null}
      </Button>
      <Drawer
        open={open}
        size="large"
        title={`Help — ${panel.label}`}
        onClose={() => {
          drawer.current?.querySelectorAll("video").forEach((v) => v.pause());
          setOpen(false);
        }}
      >
        <Flex vertical gap={12} ref={drawer}>
          {list.map((m) => {
            const kind = manualKind(m.file?.file_name);
            const url = externalUrl(m.file?.url);
            return (
              <Card key={m.uuid} size="small" title={<Flex gap={8}>{KIND_ICON[kind]}<span>{m.title}</span></Flex>}>
                {m.description && <Typography.Paragraph>{m.description}</Typography.Paragraph>}
                {url && kind === "video" ? (
                  <video src={url} controls preload="metadata" style={{ width: "100%", borderRadius: 8 }} />
                ) : url ? (
                  <Button type="link" onClick={() => void opener.openUrl(url)}>
                    Open {m.file?.file_name}
                  </Button>
                ) : null}
              </Card>
            );
          })}
        </Flex>
      </Drawer>
    </>
  );
}
