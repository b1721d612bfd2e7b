import { CheckCircleFilled, CloseCircleOutlined } from "@ant-design/icons";
import { Button, Flex, Form, Input, Modal, Typography } from "antd";
import { useState } from "react";
import { changePassword } from "@/service/frame";
import { PASSWORD_MISMATCH, PASSWORD_RULES, passwordError } from "@/rules/account";

interface Values {
  old_password?: string;
  new_password?: string;
  confirm_new_password?: string;
}

export function ChangePassword({ open, onClose }: { open: boolean; onClose(): void }) {
  const [form] = Form.useForm<Values>();
  const typed = Form.useWatch("new_password", form) ?? "";
  const [busy, setBusy] = useState(false);
  const close = () => {
    form.resetFields();
    onClose();
  };
  const submit = async (v: Values) => {
    setBusy(true);
    const res = await changePassword(v);
    setBusy(false);
    if (res.error === undefined) close();
  };
  return (
    <Modal open={open} title="Change Password" footer={null} onCancel={close} forceRender>
      <Typography.Paragraph type="secondary">Enter your old password and new password to update your credentials.</Typography.Paragraph>
      <Form<Values> form={form} layout="vertical" requiredMark={false} onFinish={(v) => void submit(v)}>
        <Form.Item label="Old Password" name="old_password" rules={[{ required: true, message: "Please input your old password!" }]}>
          <Input.Password autoComplete="current-password" />
        </Form.Item>
        <Form.Item
          label="New Password"
          name="new_password"
          rules={[
            { required: true, message: "Please input your new password!" },
            { validator: (_, v: string | undefined) => (!v || !passwordError(v) ? Promise.resolve() : Promise.reject(new Error(passwordError(v)!))) },
          ]}
        >
          <Input.Password autoComplete="new-password" />
        </Form.Item>
        <Flex vertical gap={2} style={{ marginTop: -8, marginBottom: 16 }}>
          {PASSWORD_RULES.map((r) => (
            <Typography.Text key={r.label} type={r.test(typed) ? "success" : "secondary"} style={{ fontSize: 12 }}>
              {r.test(typed) ? <CheckCircleFilled /> : <CloseCircleOutlined />} {r.label}
            </Typography.Text>
          ))}
        </Flex>
        <Form.Item
          label="Confirm New Password"
          name="confirm_new_password"
          dependencies={["new_password"]}
          rules={[
            { required: true, message: "Please confirm your new password!" },
            ({ getFieldValue }) => ({
              validator: (_, v) => (!v || v === getFieldValue("new_password") ? Promise.resolve() : Promise.reject(new Error(PASSWORD_MISMATCH))),
            }),
          ]}
        >
          <Input.Password autoComplete="new-password" />
        </Form.Item>
        <Flex justify="end" gap={8}>
          <Button onClick={close}>Cancel</Button>
          <Button type="primary" htmlType="submit" loading={busy}>
            Submit
          </Button>
        </Flex>
      </Form>
    </Modal>
  );
}
