import { MailOutlined, QrcodeOutlined, WhatsAppOutlined } from "@ant-design/icons";
import { Button, Flex, Typography } from "antd";
import { useState } from "react";
import { organisation } from "@/ui/organisation";
import { OtpForm } from "./OtpForm";
import { QrPairing } from "./QrPairing";

type Method = "qr" | "whatsapp" | "email";

// The sign-in page: a choice of method, then that method. Leaving a method drops its state.
export function LoginPage() {
  const [method, setMethod] = useState<Method | null>(null);
  return (
    <Flex vertical gap={20} data-testid="login-page">
      <div>
        <Typography.Title level={2} style={{ margin: 0 }}>
          Welcome back
        </Typography.Title>
        <Typography.Text type="secondary">Sign in to continue your journey with {organisation.organization_name}.</Typography.Text>
      </div>
      {method === null ? (
        <Flex vertical gap={12}>
          <Button size="large" icon={<QrcodeOutlined />} onClick={() => setMethod("qr")} block>
            Continue with QR Code
          </Button>
          <Button size="large" icon={<WhatsAppOutlined />} onClick={() => setMethod("whatsapp")} block>
            Continue with WhatsApp
          </Button>
          <Button size="large" type="primary" icon={<MailOutlined />} onClick={() => setMethod("email")} block>
            Continue with Email
          </Button>
        </Flex>
      ) : (
        <>
          {method === "qr" ? <QrPairing /> : <OtpForm key={method} channel={method} />}
          <Button type="link" onClick={() => setMethod(null)}>
            Back to login methods
          </Button>
        </>
      )}
    </Flex>
  );
}
