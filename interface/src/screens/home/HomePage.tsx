import { Typography } from "antd";
import { useAuthStore } from "@/stores/auth";

export function HomePage() {
  const username = useAuthStore((s) => s.data?.username);
  return (
    <div style={{ padding: 24 }}>
      <Typography.Title level={2}>Ostrel Desktop</Typography.Title>
      <Typography.Text>Signed in as {username || "unknown"}</Typography.Text>
    </div>
  );
}
