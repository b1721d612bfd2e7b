// Answer-sheet scanning windows: the record table and the drawer form (policies, dates, employees).
import { keepPreviousData, useInfiniteQuery, useQuery } from "@tanstack/react-query";
import { Avatar, Button, DatePicker, Flex, Form, Select, Spin, Switch, Tag, Typography } from "antd";
import dayjs from "dayjs";
import { useEffect, useMemo, useState } from "react";
import {
  SEARCH_DEBOUNCE_MS,
  chosenEmployeesRequest,
  chosenPoliciesRequest,
  dateOrderError,
  employeeChoiceRequest,
  employeeOptionLine,
  employeeTagText,
  morePages,
  policyChoiceRequest,
  type EmployeeRow,
} from "@/rules/choices";
import type { ListRequest } from "@/rules/listQuery";
import { choicesPage } from "@/service/lists";
import { EMPLOYEE_CHOICES, POLICY_CHOICES, ScanningWindowSchema, WINDOW_PATH, scanningWindowForWrite, type ScanningWindowWrite } from "@/service/records";
import { useOnlineSubmit } from "@/ui/forms";
import { RecordListPage } from "@/ui/recordPage";
import { RecordNameFields, useRecordForm } from "../recordForm/recordForm";

const ROUTE = "assessment/digital-evaluation/answer-sheet-scanning-window";
const INSTRUCTIONS = "Answer sheet scanning windows configure the active date range, format policy, and allocated employees used for scanning answer sheets.";
const DAY = "YYYY-MM-DD";

export function ScanningWindowPage() {
  return <RecordListPage route={ROUTE} fallbackLabel="Scanning windows" path={WINDOW_PATH} instructions={INSTRUCTIONS} testId="scanning-window" form={(p) => <WindowForm {...p} />} />;
}

function WindowForm({ uuid, onDone }: { uuid?: string; onDone: () => void }) {
  const [form] = Form.useForm<ScanningWindowWrite>();
  const { editing, record, sending, markDirty, send } = useRecordForm({
    path: WINDOW_PATH,
    uuid,
    onDone,
    load: (data) => {
      const w = ScanningWindowSchema.parse(data);
      form.setFieldsValue(scanningWindowForWrite(w));
      return w;
    },
    loading: { creating: "Creating answer sheet scanning window", updating: "Updating answer sheet scanning window" },
  });

  async function submit(values: ScanningWindowWrite) {
    await send(async (): Promise<ScanningWindowWrite> => ({
      name: values.name,
      short_name: values.short_name,
      description: values.description ?? "",
      format_policies: values.format_policies ?? [],
      from_date: values.from_date,
      to_date: values.to_date,
      allocations: values.allocations ?? [],
      can_override_system: !!values.can_override_system,
    }));
  }
  const submitOnline = useOnlineSubmit(submit);

  // Dates stay "YYYY-MM-DD" texts in the form; the picker only shows them.
  const dateProps = {
    getValueProps: (v: string | undefined) => ({ value: v ? dayjs(v, DAY) : null }),
    getValueFromEvent: (d: dayjs.Dayjs | null) => (d ? d.format(DAY) : undefined),
  };
  const orderRule = (which: "from" | "to") => ({
    validator: async () => {
      const error = dateOrderError(form.getFieldValue("from_date"), form.getFieldValue("to_date"), which);
      if (error) throw new Error(error);
    },
  });

  return (
    <Form<ScanningWindowWrite>
      form={form}
      name="answer_sheet_scanning_window"
      layout="vertical"
      onFinish={submitOnline}
      onValuesChange={markDirty}
      disabled={sending || (editing && !record.data)}
      initialValues={{ can_override_system: false, format_policies: [], allocations: [] }}
    >
      <RecordNameFields />
      <Form.Item name="format_policies" label="Format Policies" rules={[{ required: true, type: "array", min: 1, message: "Select at least one format policy" }]}>
        <RemoteSelect kind="policy" placeholder="Select answer sheet format policies" />
      </Form.Item>
      <Flex gap={16}>
        <Form.Item name="from_date" label="From Date" dependencies={["to_date"]} style={{ flex: 1 }} rules={[{ required: true }, orderRule("from")]} {...dateProps}>
          <DatePicker style={{ width: "100%" }} placeholder="Select from date" format={DAY} />
        </Form.Item>
        <Form.Item name="to_date" label="To Date" dependencies={["from_date"]} style={{ flex: 1 }} rules={[{ required: true }, orderRule("to")]} {...dateProps}>
          <DatePicker style={{ width: "100%" }} placeholder="Select to date" format={DAY} />
        </Form.Item>
      </Flex>
      <Form.Item name="allocations" label="Allocated Employees">
        <RemoteSelect kind="employee" placeholder="Select employees" />
      </Form.Item>
      <Form.Item name="can_override_system" label="Can Override System" valuePropName="checked">
        <Switch />
      </Form.Item>
      <Button type="primary" htmlType="submit" loading={sending}>
        {editing ? "Update" : "Create"}
      </Button>
    </Form>
  );
}

type Row = EmployeeRow;

// A multiple choice fed page by page from a dropdown endpoint, searched as the user types.
function RemoteSelect({ kind, placeholder, value = [], onChange }: { kind: "policy" | "employee"; placeholder: string; value?: string[]; onChange?: (v: string[]) => void }) {
  const path = kind === "policy" ? POLICY_CHOICES : EMPLOYEE_CHOICES;
  const [typed, setTyped] = useState("");
  const [text, setText] = useState("");
  useEffect(() => {
    const t = setTimeout(() => setText(typed), SEARCH_DEBOUNCE_MS);
    return () => clearTimeout(t);
  }, [typed]);

  const fetchRows = (request: ListRequest) => choicesPage<Row>(path, request);

  const pages = useInfiniteQuery({
    queryKey: [path, "choices", text],
    queryFn: ({ pageParam }) => fetchRows(kind === "policy" ? policyChoiceRequest(pageParam, text) : employeeChoiceRequest(pageParam, text)),
    initialPageParam: 1,
    getNextPageParam: (last, all) => (morePages(all.length, last.count) ? all.length + 1 : undefined),
    gcTime: Infinity,
    staleTime: Infinity,
  });
  const loaded = useMemo(() => pages.data?.pages.flatMap((p) => p.rows) ?? [], [pages.data]);

  // Chosen values that no loaded row names are looked up with one query.
  const missing = value.filter((id) => !loaded.some((r) => r.uuid === id));
  const chosen = useQuery({
    queryKey: [path, "chosen", [...missing].sort()],
    queryFn: () => fetchRows(kind === "policy" ? chosenPoliciesRequest(missing) : chosenEmployeesRequest(missing)),
    enabled: missing.length > 0,
    gcTime: Infinity,
    staleTime: Infinity,
    placeholderData: keepPreviousData,
  });
  const byId = new Map<string, Row>();
  for (const r of [...(chosen.data?.rows ?? []), ...loaded]) byId.set(r.uuid, r);

  const options = [...loaded, ...missing.map((id) => byId.get(id)).filter((r): r is Row => !!r)].map((r) => ({
    value: r.uuid,
    label:
      kind === "policy" ? (
        r.label
      ) : (
        <Flex gap={8} align="center">
          <Avatar size="small" src={r.user_profile_image || undefined}>
            {r.label.slice(0, 1)}
          </Avatar>
          <Flex vertical>
            <span>{r.label}</span>
            <Typography.Text type="secondary" style={{ fontSize: 12 }}>
              {employeeOptionLine(r)}
            </Typography.Text>
          </Flex>
        </Flex>
      ),
  }));
  const busy = pages.isFetching;

  return (
    <Select<string[]>
      mode="multiple"
      showSearch={{ filterOption: false, onSearch: setTyped, searchValue: typed }}
      placeholder={placeholder}
      value={value}
      onChange={(v) => onChange?.(v)}
      options={options}
      loading={busy}
      notFoundContent={busy ? <Spin size="small" /> : "No results found"}
      // A spinner under the rows while the next page (or a new search) loads.
      popupRender={(menu) => (
        <>
          {menu}
          {busy && options.length > 0 && (
            <Flex justify="center" style={{ padding: 6 }} data-testid="choices-loading">
              <Spin size="small" />
            </Flex>
          )}
        </>
      )}
      onPopupScroll={(e) => {
        const el = e.currentTarget;
        if (!busy && pages.hasNextPage && el.scrollTop + el.clientHeight >= el.scrollHeight - 4) void pages.fetchNextPage();
      }}
      tagRender={({ value: id, closable, onClose }) => {
        const row = byId.get(String(id));
        if (kind === "policy") return <Tag closable={closable} onClose={onClose}>{row?.label ?? "Loading…"}</Tag>;
        return (
          <Tag closable={closable} onClose={onClose} style={{ display: "inline-flex", alignItems: "center", gap: 4 }}>
            {row && (
              <Avatar size={16} src={row.user_profile_image || undefined}>
                {row.label.slice(0, 1)}
              </Avatar>
            )}
            {employeeTagText(row)}
          </Tag>
        );
      }}
    />
  );
}
