// The scan-folder form: the watch and output folders, each chosen with the native folder dialog.
import { Button, Drawer, Form, Input, Space } from "antd";
import { useEffect } from "react";
import { dialog } from "@/native";
import { useEngine, useEngineState } from "./useEngine";

interface Values {
  input_folder: string;
  output_folder: string;
}

export function FolderDrawer({ open, onClose }: { open: boolean; onClose(): void }) {
  const engine = useEngine();
  const stored = useEngineState((s) => ({ input: s.inputFolder, output: s.outputFolder }));
  const [form] = Form.useForm<Values>();
  const input = Form.useWatch("input_folder", form);
  const output = Form.useWatch("output_folder", form);
  // Folders picked but not saved: a stray click on the page behind must not throw them away, so
  // only the close button, Escape or Save end the drawer then.
  const differs = (value: string | undefined, saved: string | null) => value !== undefined && value !== (saved ?? "");
  const unsaved = open && (differs(input, stored.input) || differs(output, stored.output));

  useEffect(() => {
    if (open) form.setFieldsValue({ input_folder: stored.input ?? "", output_folder: stored.output ?? "" });
  }, [open, form, stored.input, stored.output]);

  const browse = async (name: keyof Values) => {
    // The picker opens on the folder the field holds (the dialog finds its nearest existing parent).
    const current: string | undefined = form.getFieldValue(name) || undefined;
    const chosen = await dialog.open({ directory: true, defaultPath: current }).catch(() => null);
    if (typeof chosen === "string" && chosen) form.setFieldValue(name, chosen);
  };

  const save = async (v: Values) => {
    await engine.chooseFolders(v.input_folder || null, v.output_folder || null);
    onClose();
  };

  const folderField = (name: keyof Values, label: string, required: string, help: string) => (
    <Form.Item label={label} required extra={help}>
      <Space.Compact style={{ width: "100%" }}>
        <Form.Item name={name} noStyle rules={[{ required: true, message: required }]}>
          <Input readOnly placeholder="Select a folder" aria-label={label} />
        </Form.Item>
        <Button onClick={() => void browse(name)} aria-label={`Browse for the ${label.toLowerCase()}`}>
          Browse
        </Button>
      </Space.Compact>
    </Form.Item>
  );

  return (
    <Drawer title="Scan folders" placement="right" open={open} onClose={onClose} maskClosable={!unsaved} size={440} destroyOnHidden={false}>
      <Form form={form} layout="vertical" onFinish={(v) => void save(v)}>
        {folderField("input_folder", "Watch Folder", "Select a watch folder", "Scanned PDFs dropped here are picked up automatically.")}
        {folderField("output_folder", "Output Folder", "Select an output folder", "Accepted/rejected sheets and the upload queue are staged here.")}
        <Button type="primary" htmlType="submit">
          Save
        </Button>
      </Form>
    </Drawer>
  );
}
