import { DesktopOutlined, MobileOutlined } from "@ant-design/icons";
import { useQuery, useQueryClient } from "@tanstack/react-query";
import { Button, Empty, Flex, List, Modal, Popconfirm, Result, Skeleton, Tag, Typography } from "antd";
import { useState } from "react";
import { toast } from "sonner";
import { endOtherSession, sessionsQuery } from "@/service/auth";
import { isPhone, sessionLine, sessionTitle, timeSince, type ActiveSession } from "@/rules/account";
import { AddDevice } from "./AddDevice";


export function ActiveSessions({ open, onClose }: { open: boolean; onClose(): void }) {
  const client = useQueryClient();
  const [adding, setAdding] = useState(false);
  const sessions = useQuery({
    ...sessionsQuery<ActiveSession>(),
    enabled: open,
    retry: false,
  });
  const relist = () => client.invalidateQueries({ queryKey: sessionsQuery().queryKey });
  const rows = Array.isArray(sessions.data) ? sessions.data : [];
  const others = rows.filter((s) => !s.is_current);

  const logOut = async (uuid: string | null) => {
    const id = toast.loading(uuid ? "Logging out session..." : "Logging out other sessions...");
    const res = await endOtherSession(uuid, id);
    if (res.error === undefined) await relist();
  };

  return (
    <Modal
      open={open}
      title="Active Sessions"
      onCancel={onClose}
      width={640}
      footer={
        <Flex justify="space-between">
          <Button onClick={() => setAdding(true)}>Add Device</Button>
          <Flex gap={8}>
            <Button onClick={onClose}>Close</Button>
            <Popconfirm
              title="Log out all other sessions?"
              description="Every device except this one will be signed out immediately."
              okText="Log out all"
              okButtonProps={{ danger: true }}
              onConfirm={() => logOut(null)}
            >
              <Button danger disabled={!others.length}>
                Log out all other sessions
              </Button>
            </Popconfirm>
          </Flex>
        </Flex>
      }
    >
      <Typography.Paragraph type="secondary">
        These devices are currently signed in to your account. Log out any session you don't recognize.
      </Typography.Paragraph>
      {sessions.isPending && open ? (
        <Skeleton active />
      ) : sessions.isError ? (
        <Result status="warning" title="Failed to load sessions." extra={<Button onClick={() => void sessions.refetch()}>Retry</Button>} />
      ) : !rows.length ? (
        <Empty description="No active sessions." />
      ) : (
        <List
          dataSource={rows}
          renderItem={(s) => (
            <List.Item
              actions={
                s.is_current
                  ? []
                  : [
                      <Popconfirm key="out" title="Log out this session?" description="The device will be signed out immediately." okText="Log out" okButtonProps={{ danger: true }} onConfirm={() => logOut(s.uuid)}>
                        <Button size="small" danger>
                          Log out
                        </Button>
                      </Popconfirm>,
                    ]
              }
            >
              <List.Item.Meta
                avatar={<span style={{ fontSize: 22 }}>{isPhone(s.device_os) ? <MobileOutlined /> : <DesktopOutlined />}</span>}
                title={
                  <Flex gap={6} wrap align="center">
                    <span>{sessionTitle(s)}</span>
                    {s.login_method_label && <Tag>{s.login_method_label}</Tag>}
                    {s.is_current && <Tag color="green">Current session</Tag>}
                  </Flex>
                }
                description={
                  <Flex vertical>
                    <span>{sessionLine(s)}</span>
                    <span>Last active {timeSince(s.last_activity)}</span>
                  </Flex>
                }
              />
            </List.Item>
          )}
        />
      )}
      <AddDevice open={adding} onClose={() => setAdding(false)} onConfirmed={() => void relist()} />
    </Modal>
  );
}
