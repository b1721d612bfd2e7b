// "Edit IDs": one input per field, exactly as many characters as the field has columns; only the
// changed fields are sent, and the dialog stays open until the save succeeds.
import { Button, Form, Input, Modal, Typography } from "antd";
import { useState } from "react";
import { fieldDisplayName } from "@/rules/review";
import { changedValues, checkFieldValue } from "@/rules/duplicateView";
import type { SessionTemplate, TemplateField } from "@/service/records";

export interface EditIdsProps {
  title: string;
  note: string;
  template: SessionTemplate | null;
  fields: readonly TemplateField[];
  initial: Record<string, string>;
  disabled?: boolean;
  // Resolves true when saved.
  onSave(changed: Record<string, string>): Promise<boolean>;
}

export function EditIdsButton(p: EditIdsProps) {
  const [open, setOpen] = useState(false);
  const [saving, setSaving] = useState(false);
  const [form] = Form.useForm<Record<string, string>>();
  const submit = async (values: Record<string, string>) => {
    const changed = changedValues(p.initial, values);
    if (Object.keys(changed).length === 0) return setOpen(false);
    setSaving(true);
    try {
      if (await p.onSave(changed)) setOpen(false);
    } finally {
      setSaving(false);
    }
  };
  return (
    <>
      <Button
        disabled={p.disabled}
        onClick={() => {
          form.setFieldsValue(p.initial);
          setOpen(true);
        }}
      >
        Edit IDs
      </Button>
      <Modal
        open={open}
        title={p.title}
        onCancel={() => setOpen(false)}
        okText="Save"
        okButtonProps={{ loading: saving, htmlType: "submit", form: "edit-ids" }}
        onOk={() => form.submit()}
        destroyOnHidden
      >
        <Typography.Paragraph type="secondary">{p.note}</Typography.Paragraph>
        <Form id="edit-ids" form={form} layout="vertical" disabled={saving} onFinish={(v) => void submit(v)} initialValues={p.initial}>
          {p.fields.map((f) => (
            <Form.Item
              key={f.id}
              name={f.id}
              label={fieldDisplayName(p.template, f.id)}
              rules={[{ validator: (_r, v: string | undefined) => { const e = checkFieldValue(f, v ?? ""); return e ? Promise.reject(new Error(e)) : Promise.resolve(); } }]}
            >
              <Input inputMode={f.labels?.every((l) => /^[0-9]$/.test(String(l))) === false ? "text" : "numeric"} maxLength={typeof f.columns === "number" ? f.columns : undefined} autoComplete="off" />
            </Form.Item>
          ))}
        </Form>
      </Modal>
    </>
  );
}
