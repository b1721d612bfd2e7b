// Setting or changing the unlock PIN. Opened from the user menu, and by the scanning page as a
// required step (no close button, Escape and the mask ignored, no "Cancel").
import { Button, Flex, Form, Input, Modal, Typography } from "antd";
import { useState } from "react";
import { setPin } from "@/service/auth";
import { PIN_DIALOG_TEXT, confirmPinError, pinDialogTexts, pinError } from "@/rules/signIn";
import { useAuthStore } from "@/stores/auth";

interface Values {
  current_pin?: string;
  pin?: string;
  confirm_pin?: string;
}

const check = (fn: (v: string | undefined) => string | null) => ({
  validator: (_: unknown, v: string | undefined) => {
    const e = fn(v);
    return e ? Promise.reject(new Error(e)) : Promise.resolve();
  },
});

export function PinDialog({ open, required = false, onClose }: { open: boolean; required?: boolean; onClose(): void }) {
  const hasPin = useAuthStore((s) => !!s.data?.has_pin);
  const texts = pinDialogTexts(hasPin);
  const [form] = Form.useForm<Values>();
  const [busy, setBusy] = useState(false);

  const submit = async (v: Values) => {
    setBusy(true);
    const res = await setPin(v.pin, hasPin ? v.current_pin : null);
    setBusy(false);
    if (res.error !== undefined) return;
    form.resetFields();
    useAuthStore.getState().patchUser({ has_pin: true });
    onClose();
  };

  const pinBoxes = <Input.OTP length={6} mask autoComplete="off" formatter={(s) => s.replace(/\D/g, "")} />;
  return (
    <Modal
      open={open}
      title={texts.title}
      footer={null}
      closable={!required}
      keyboard={!required}
      mask={{ closable: !required }}
      onCancel={() => {
        if (required) return;
        form.resetFields();
        onClose();
      }}
      destroyOnHidden
    >
      <Typography.Paragraph type="secondary">{PIN_DIALOG_TEXT}</Typography.Paragraph>
      <Form<Values> form={form} layout="vertical" requiredMark={false} onFinish={(v) => void submit(v)}>
        {hasPin && (
          <Form.Item label="Current PIN" name="current_pin" rules={[check(pinError)]}>
            {pinBoxes}
          </Form.Item>
        )}
        <Form.Item label={texts.pinLabel} name="pin" rules={[check(pinError)]}>
          {pinBoxes}
        </Form.Item>
        <Form.Item
          label="Confirm PIN"
          name="confirm_pin"
          dependencies={["pin"]}
          rules={[({ getFieldValue }) => check((c) => confirmPinError(getFieldValue("pin"), c))]}
        >
          {pinBoxes}
        </Form.Item>
        <Flex justify="end" gap={8}>
          {!required && (
            <Button
              onClick={() => {
                form.resetFields();
                onClose();
              }}
            >
              Cancel
            </Button>
          )}
          <Button type="primary" htmlType="submit" loading={busy}>
            {texts.submit}
          </Button>
        </Flex>
      </Form>
    </Modal>
  );
}
