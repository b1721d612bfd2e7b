// Answer-sheet format policies: the record table, and the drawer form with its template designer
// and the blank page upload.
import { Alert, Button, Card, Drawer, Flex, Form, Select, Typography } from "antd";
import { useRef, useState } from "react";
import { toast } from "sonner";
import { base64ToBytes, uploadFile } from "@/service/storage";
import { readStoredPolicy } from "@/rules/storedPolicy";
import { POLICY_PATH, type PolicyTemplate } from "@/service/records";
import { fieldDisplayName } from "@/rules/review";
import { useOnlineSubmit } from "@/ui/forms";
import { RecordListPage } from "@/ui/recordPage";
import { TemplateDesigner, type TemplateDesignerHandle } from "../designer/TemplateDesigner";
import { RecordNameFields, useRecordForm } from "../recordForm/recordForm";

const ROUTE = "assessment/digital-evaluation/answer-sheet-format-policy";
const INSTRUCTIONS = "Answer sheet format policies define the answer-sheet layout (fiducials, fields, page size) used when scanning submissions.";
export const COMPLETE_TEMPLATE = "Complete the template: page size, at least 3 fiducials, and one bubble grid.";

interface PolicyValues {
  name: string;
  short_name: string;
  description?: string;
  aggregation_field?: string | null;
}

export function FormatPolicyPage() {
  return <RecordListPage route={ROUTE} fallbackLabel="Format policies" path={POLICY_PATH} instructions={INSTRUCTIONS} testId="format-policy" form={(p) => <PolicyForm {...p} />} />;
}

function PolicyForm({ uuid, onDone }: { uuid?: string; onDone: () => void }) {
  const [form] = Form.useForm<PolicyValues>();
  const [template, setTemplate] = useState<PolicyTemplate | null>(null);
  const [blank, setBlank] = useState<string | null>(null);
  const [designerOpen, setDesignerOpen] = useState(false);
  const designerRef = useRef<TemplateDesignerHandle>(null);
  // The drawer's close button is not Save: the designer asks before its changes are thrown away.
  const closeDesigner = async () => {
    if (!designerRef.current || (await designerRef.current.close())) setDesignerOpen(false);
  };
  // The designer exists from its first opening; a fetch of the record makes a new one next time.
  const [designer, setDesigner] = useState<{ made: boolean; generation: number }>({ made: false, generation: 0 });
  const { editing, record, sending, markDirty, send } = useRecordForm({
    path: POLICY_PATH,
    uuid,
    onDone,
    load: (data) => {
      const stored = readStoredPolicy(data);
      const { policy } = stored;
      form.setFieldsValue({ name: policy.name, short_name: policy.short_name, description: policy.description, aggregation_field: policy.aggregation_field });
      setTemplate(policy.template);
      setBlank(null);
      setDesigner((d) => ({ made: false, generation: d.generation + 1 }));
      return stored;
    },
    loading: { creating: "Creating answer sheet format policy", updating: "Updating answer sheet format policy" },
  });

  // A designer's first report is the template as it opened, no change of the person's; a later
  // report is, and so is a new blank page.
  const reported = useRef(-1);
  const onTemplate = (t: PolicyTemplate | null) => {
    setTemplate(t);
    if (reported.current !== designer.generation) reported.current = designer.generation;
    else if (t) markDirty();
  };
  const onBlank = (b: string | null) => {
    setBlank(b);
    if (b) markDirty();
  };

  async function submit(values: PolicyValues) {
    if (sending) return;
    if (!template) {
      toast.error(COMPLETE_TEMPLATE);
      return;
    }
    await send(async (id) => {
      let blankPage: string | undefined;
      if (blank) {
        toast.loading("Uploading blank page", { id });
        try {
          blankPage = await uploadFile({ purpose: "answer_sheet_blank_page", bytes: base64ToBytes(blank), contentType: "image/png", fileName: `${values.short_name}-blank.png` });
        } catch {
          toast.error("Could not upload the blank page", { id });
          return undefined;
        }
      }
      return {
        name: values.name,
        short_name: values.short_name,
        description: values.description ?? "",
        aggregation_field: values.aggregation_field ?? null,
        template,
        ...(blankPage ? { blank_page: blankPage } : {}),
      };
    });
  }
  const submitOnline = useOnlineSubmit(submit);

  const grids = template?.fields ?? [];
  // Named as the console names the field when it groups uploaded sheets by it.
  const aggregationOptions = grids.map((g) => ({ value: g.id, label: fieldDisplayName(template, g.id) }));
  const waiting = editing && !record.data;
  const notes = record.data?.notes ?? [];

  return (
    <>
      <Form<PolicyValues>
        form={form}
        name="answer_sheet_format_policy"
        layout="vertical"
        onFinish={submitOnline}
        onValuesChange={markDirty}
        disabled={sending}
      >
        <RecordNameFields />
        {record.isError && <Alert type="error" showIcon style={{ marginBottom: 16 }} title="This format policy could not be read." />}
        {notes.length > 0 && (
          <Alert
            type="info"
            showIcon
            style={{ marginBottom: 16 }}
            data-testid="template-notes"
            title="The stored template was opened with changes"
            description={
              <ul style={{ margin: 0, paddingInlineStart: 18 }}>
                {notes.map((n) => (
                  <li key={n}>{n}</li>
                ))}
              </ul>
            }
          />
        )}
        <Form.Item label="Answer Sheet Template">
          <Card size="small" data-testid="template-block">
            <Flex justify="space-between" align="center" gap={12}>
              <Typography.Text type={template ? undefined : "secondary"}>
                {template ? `${template.fiducials.length} fiducials, ${template.fields.length} bubble grids` : "Not configured yet"}
              </Typography.Text>
              <Button
                disabled={waiting}
                onClick={() => {
                  setDesigner((d) => ({ ...d, made: true }));
                  setDesignerOpen(true);
                }}
              >
                {template ? "Edit Template" : "Design Template"}
              </Button>
            </Flex>
          </Card>
        </Form.Item>
        <Form.Item
          name="aggregation_field"
          label="Aggregation Field"
          tooltip="Groups scanned sheets by this field's decoded value on the scanning page's Completed tab."
          // Without a template the submit says what is missing; this rule is only for a template whose
          // grids no longer include the chosen field.
          rules={[{ validator: async (_, v) => (v && template && !grids.some((g) => g.id === v) ? Promise.reject(new Error("Select a field of the template")) : undefined) }]}
        >
          <Select allowClear disabled={!template} placeholder={template ? "Select a field to group scans by" : "Configure the template first"} options={aggregationOptions} />
        </Form.Item>
        <Button type="primary" htmlType="submit" loading={sending} disabled={waiting}>
          {editing ? "Update" : "Create"}
        </Button>
      </Form>
      <Drawer
        open={designerOpen}
        onClose={() => void closeDesigner()}
        placement="right"
        size="100%"
        title="Answer Sheet Template Designer"
        forceRender={false}
        destroyOnHidden={false}
        styles={{ body: { padding: 0, display: "flex", flexDirection: "column" } }}
      >
        {designer.made && (
          <TemplateDesigner
            ref={designerRef}
            key={designer.generation}
            initial={record.data?.policy.template ?? null}
            onChange={onTemplate}
            onBlankPageChange={onBlank}
            onSave={() => setDesignerOpen(false)}
          />
        )}
      </Drawer>
    </>
  );
}
