import { Flex, Typography } from "antd";
import { organisation } from "@/ui/organisation";

// The sign-in page; its methods (e-mail, WhatsApp, QR) are filled in by the sign-in screens.
export function LoginPage() {
  return (
    <Flex vertical gap={8} data-testid="login-page">
      <Typography.Title level={2} style={{ margin: 0 }}>
        Welcome back
      </Typography.Title>
      <Typography.Text type="secondary">Sign in to continue your journey with {organisation.organization_name}.</Typography.Text>
    </Flex>
  );
}
