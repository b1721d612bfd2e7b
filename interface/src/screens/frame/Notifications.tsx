// The bell: a count badge and a popover with the list, page by page; swipe right marks read,
// swipe left or the close button deletes.
import { BellOutlined, CheckOutlined, CloseOutlined } from "@ant-design/icons";
import { useInfiniteQuery } from "@tanstack/react-query";
import { Avatar, Badge, Button, Empty, Flex, Popover, Typography } from "antd";
import { useState } from "react";
import { changeNotification, notificationsKey, notificationsPage } from "@/service/frame";
import { NOTIFICATION_PAGE, badgeCount, hasNextPage, notificationCountText, swipeAction, timeSince } from "@/rules/account";

interface Notification {
  uuid: string;
  is_read: boolean;
  notification_title?: string | null;
  notification_body?: string | null;
  notification_image?: { url?: string | null } | null;
  created_at?: string | null;
}
interface Page {
  rows: Notification[];
  count: number;
}

function Row({ n, onRead, onDelete }: { n: Notification; onRead(): void; onDelete(): void }) {
  const [dx, setDx] = useState(0);
  const [start, setStart] = useState<number | null>(null);
  const [leaving, setLeaving] = useState(false);
  const end = () => {
    const action = swipeAction(dx);
    setStart(null);
    if (action === "read" && !n.is_read) {
      setLeaving(true);
      setTimeout(() => {
        setLeaving(false);
        setDx(0);
        onRead();
      }, 400);
    } else if (action === "delete") {
      onDelete();
    } else setDx(0);
  };
  return (
    <div
      onPointerDown={(e) => setStart(e.clientX)}
      onPointerMove={(e) => start !== null && setDx(e.clientX - start)}
      onPointerUp={end}
      onPointerLeave={() => start !== null && end()}
      style={{ transform: `translateX(${leaving ? 60 : dx}px)`, transition: start === null ? "transform 0.4s" : undefined, padding: "8px 4px", borderBottom: "1px solid rgba(128,128,128,0.2)", touchAction: "pan-y", userSelect: "none" }}
    >
      <Flex gap={10} align="start">
        {n.notification_image?.url ? (
          <Avatar src={<img src={n.notification_image.url} alt="" onError={(e) => (e.currentTarget.src = "/images/user.png")} />} />
        ) : (
          <Avatar icon={<BellOutlined />} />
        )}
        <Flex vertical style={{ flex: 1, minWidth: 0 }}>
          <Flex justify="space-between" gap={6}>
            <Typography.Text strong ellipsis>
              {n.notification_title}
            </Typography.Text>
            {n.is_read && <CheckOutlined style={{ color: "#52c41a" }} />}
          </Flex>
          <Typography.Text type="secondary" style={{ fontSize: 11 }}>
            {timeSince(n.created_at)}
          </Typography.Text>
          <Typography.Paragraph ellipsis={{ rows: 2 }} style={{ margin: 0, fontSize: 13 }}>
            {n.notification_body}
          </Typography.Paragraph>
          {!n.is_read && (
            <Typography.Text type="secondary" style={{ fontSize: 11 }}>
              Swipe to manage
            </Typography.Text>
          )}
        </Flex>
        <Button type="text" size="small" icon={<CloseOutlined />} aria-label="Delete notification" onClick={onDelete} />
      </Flex>
    </div>
  );
}

export function NotificationsButton() {
  const list = useInfiniteQuery({
    queryKey: notificationsKey(),
    initialPageParam: 1,
    queryFn: ({ pageParam, signal }) => notificationsPage<Page>(pageParam, NOTIFICATION_PAGE, signal),
    getNextPageParam: (last, pages) => (hasNextPage(pages.length, last?.count ?? 0) ? pages.length + 1 : undefined),
  });
  const pages = list.data?.pages ?? [];
  const count = pages[0]?.count ?? 0;
  const rows = pages.flatMap((p) => p?.rows ?? []);

  const change = async (method: "PUT" | "DELETE", identifier: string) => {
    await changeNotification(method, identifier);
    await list.refetch();
    if (method === "DELETE" && rows.length - 1 < 2 && list.hasNextPage) await list.fetchNextPage();
  };

  const content = (
    <div style={{ width: 340 }} data-testid="notifications">
      <Flex justify="space-between" align="center">
        <div>
          <Typography.Text strong>Notifications</Typography.Text>
          <br />
          <Typography.Text type="secondary" style={{ fontSize: 12 }}>
            {notificationCountText(count)}
          </Typography.Text>
        </div>
        <Button size="small" type="link" onClick={() => void change("PUT", "all")}>
          Mark all
        </Button>
      </Flex>
      <div
        style={{ height: 230, overflowY: "auto", marginTop: 8 }}
        onScroll={(e) => {
          const el = e.currentTarget;
          if (el.scrollTop + el.clientHeight >= el.scrollHeight - 4 && list.hasNextPage && !list.isFetchingNextPage) void list.fetchNextPage();
        }}
      >
        {rows.length ? (
          <>
            {rows.map((n) => (
              <Row key={n.uuid} n={n} onRead={() => void change("PUT", n.uuid)} onDelete={() => void change("DELETE", n.uuid)} />
            ))}
            {!list.hasNextPage && (
              <Typography.Text type="secondary" style={{ display: "block", textAlign: "center", padding: 8, fontSize: 12 }}>
                End of notifications
              </Typography.Text>
            )}
          </>
        ) : (
          <Empty
            image={Empty.PRESENTED_IMAGE_SIMPLE}
            description={
              <>
                <Typography.Text strong>All caught up!</Typography.Text>
                <br />
                <Typography.Text type="secondary">You have no new notifications</Typography.Text>
              </>
            }
          />
        )}
      </div>
    </div>
  );
  return (
    <Popover trigger="click" placement="bottomRight" content={content}>
      <Badge count={count ? badgeCount(count) : 0} size="small" offset={[-4, 4]}>
        <Button type="text" shape="circle" icon={<BellOutlined />} aria-label="Notifications" />
      </Badge>
    </Popover>
  );
}
