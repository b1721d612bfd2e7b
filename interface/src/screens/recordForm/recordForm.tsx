// What the drawer forms of the set-up pages share: the record loaded when editing, the question
// before leaving unsaved changes, the create-or-update request under one loading toast, and the
// name fields every record starts with.
import { useQuery } from "@tanstack/react-query";
import { Form, Input } from "antd";
import { useEffect, useState } from "react";
import { toast } from "sonner";
import { recordQuery, saveRecord } from "@/service/lists";
import { RECORD_NAME } from "@/service/records";
import { useLeaveGuard } from "@/ui/forms";

interface RecordFormOptions<T> {
  // The record's endpoint, ending in "/".
  path: string;
  // Set when editing; the record is then fetched once and handed to `load`.
  uuid?: string;
  onDone: () => void;
  // Reads the fetched record into the form; what it returns is `record.data`.
  load: (data: unknown) => T;
  loading: { creating: string; updating: string };
}

export function useRecordForm<T>({ path, uuid, onDone, load, loading }: RecordFormOptions<T>) {
  const editing = !!uuid;
  const [dirty, setDirty] = useState(false);
  const [sending, setSending] = useState(false);
  // A sent form closes once the leave question is off.
  const [sent, setSent] = useState(false);
  useLeaveGuard(dirty && !sent);
  useEffect(() => {
    if (sent) onDone();
  }, [sent, onDone]);

  const read = recordQuery(path, uuid ?? "");
  const record = useQuery({
    queryKey: read.queryKey,
    queryFn: async () => load(await read.queryFn()),
    enabled: editing,
    gcTime: 0,
    staleTime: Infinity,
    refetchOnWindowFocus: false,
  });

  // Sends the body `prepare` gives (undefined: nothing is sent; `prepare` has said why on the
  // toast it is handed). A refused request leaves the form open with the service's message.
  async function send(prepare: (toastId: string | number) => Promise<object | undefined>) {
    if (sending) return;
    setSending(true);
    const id = toast.loading(editing ? loading.updating : loading.creating);
    try {
      const body = await prepare(id);
      if (body === undefined) return;
      const reply = await saveRecord(path, editing ? uuid : undefined, body, id);
      if (reply.error === undefined) setSent(true);
    } finally {
      setSending(false);
    }
  }

  return { editing, record, sending, markDirty: () => setDirty(true), send };
}

export function RecordNameFields() {
  return (
    <>
      <Form.Item name="name" label="Name" rules={[{ required: true }, { pattern: RECORD_NAME, message: "Enter a valid name" }, { max: 255 }]}>
        <Input placeholder="Enter name" />
      </Form.Item>
      <Form.Item name="short_name" label="Short Name" rules={[{ required: true }, { pattern: RECORD_NAME, message: "Enter a valid short name" }, { max: 50 }]}>
        <Input placeholder="Enter short name" />
      </Form.Item>
      <Form.Item name="description" label="Description">
        <Input.TextArea rows={2} placeholder="Enter description" />
      </Form.Item>
    </>
  );
}
