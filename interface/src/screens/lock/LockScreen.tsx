import { Flex, Typography } from "antd";

// Covers every page while the signed-in session is locked; the unlock form is the sign-in screens'.
export function LockScreen() {
  return (
    <Flex
      role="dialog"
      aria-modal="true"
      aria-label="App locked"
      vertical
      align="center"
      justify="center"
      data-testid="lock-screen"
      style={{ position: "fixed", inset: 0, zIndex: 2000, background: "var(--ant-color-bg-layout, #f4f2ee)" }}
    >
      <Typography.Title level={3}>Welcome back</Typography.Title>
    </Flex>
  );
}
