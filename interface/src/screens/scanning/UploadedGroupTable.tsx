// The uploaded sheets of one rail group: the server-driven table with the copies and actions.
import { App, Button, Flex, Modal, Typography } from "antd";
import { useState } from "react";
import { sheetsText } from "@/rules/consoleView";
import { copyButtonPress, rowValues, zoomStep, type UploadedCopyRow } from "@/rules/duplicateView";
import type { SessionTemplate } from "@/service/records";
import { GROUP_LIST_PATH, type CopyKind } from "@/service/sheets";
import { DataTable } from "@/ui/DataTable";
import { EditIdsButton } from "./EditIdsDialog";
import { PdfPages } from "./PdfPages";
import { useSheetChanges, useUploadedCopy } from "./sheetQueries";

const KIND_TEXT: Record<CopyKind, string> = { full_copy: "Full copy", masked_copy: "Masked copy" };

export interface UploadedGroupTableProps {
  formatUuid: string;
  label: string;
  count: number;
  groupedBy: string | null;
  template: SessionTemplate | null;
}

export function UploadedGroupTable({ formatUuid, label, count, groupedBy, template }: UploadedGroupTableProps) {
  const changes = useSheetChanges();
  const { modal } = App.useApp();
  const labelled = (template?.fields ?? []).filter((f) => !!f.system_label);
  const nameOf = (row: UploadedCopyRow) => row.full_copy_name || "This copy";
  return (
    <Flex vertical gap={8} className="group-table" data-testid="group-table">
      <div>
        <Typography.Text strong className="pane-title block">
          {label === "all" ? "Your uploads" : label}
        </Typography.Text>
        <Typography.Text type="secondary" className="small">
          {`${sheetsText(count)} uploaded`}
          {label !== "all" && groupedBy ? ` · ${groupedBy}` : ""}
        </Typography.Text>
      </div>
      <DataTable<UploadedCopyRow>
        path={GROUP_LIST_PATH}
        params={{ identifier: formatUuid }}
        query={{ label }}
        extraColumns={[
          { key: "copies", title: "Copies", render: (_v, row) => <CopyButtons row={row} /> },
          {
            key: "actions",
            title: "Actions",
            render: (_v, row) => (
              <Flex gap={6}>
                <EditIdsButton
                  title="Edit the uploaded copy's IDs"
                  note={`${nameOf(row)} keeps its pages; only the values saved for it change.`}
                  template={template}
                  fields={labelled}
                  initial={rowValues(row, labelled)}
                  onSave={(changed) => changes.correct(row.uuid, changed)}
                />
                <Button
                  danger
                  onClick={() =>
                    modal.confirm({
                      title: "Remove this uploaded copy?",
                      content: `${nameOf(row)} is taken out of evaluation.`,
                      okText: "Remove",
                      okButtonProps: { danger: true },
                      onOk: async () => void (await changes.remove(row.uuid)),
                    })
                  }
                >
                  Delete
                </Button>
              </Flex>
            ),
          },
        ]}
      />
    </Flex>
  );
}

function CopyButtons({ row }: { row: UploadedCopyRow }) {
  const [kind, setKind] = useState<CopyKind | null>(null);
  const bytes = useUploadedCopy(row.uuid && kind ? row.uuid : null, kind ?? "full_copy");
  const loading = kind !== null && bytes.isFetching;
  return (
    <Flex vertical gap={4}>
      <Flex gap={6}>
        {(["full_copy", "masked_copy"] as const).map((k) => (
          <Button key={k} size="small" disabled={loading} loading={loading && kind === k} onClick={() => (copyButtonPress(kind, k, bytes.isError) === "retry" ? void bytes.refetch() : setKind(k))}>
            {k === "full_copy" ? "Full" : "Masked"}
          </Button>
        ))}
      </Flex>
      {kind && bytes.isError && !bytes.isFetching && (
        <Typography.Text type="danger" className="small">
          Couldn't load the {KIND_TEXT[kind].toLowerCase()}. Try again.
        </Typography.Text>
      )}
      {kind && bytes.data && <CopyViewer kind={kind} name={row.full_copy_name ?? ""} bytes={bytes.data} onClose={() => setKind(null)} />}
    </Flex>
  );
}

function CopyViewer({ kind, name, bytes, onClose }: { kind: CopyKind; name: string; bytes: Uint8Array; onClose(): void }) {
  const [scale, setScale] = useState(1.5);
  const [pages, setPages] = useState<number | null>(null);
  return (
    <Modal open width="80%" title={`${KIND_TEXT[kind]} · ${name}`} onCancel={onClose} footer={null} styles={{ body: { height: "80vh", overflow: "auto" } }}>
      <Flex gap={6} align="center" style={{ marginBottom: 8 }}>
        <Button size="small" aria-label="Zoom out" onClick={() => setScale((s) => zoomStep(s, -0.25, 0.5, 4))}>
          −
        </Button>
        <Typography.Text>{Math.round((scale / 1.5) * 100)}%</Typography.Text>
        <Button size="small" aria-label="Zoom in" onClick={() => setScale((s) => zoomStep(s, 0.25, 0.5, 4))}>
          +
        </Button>
        {pages !== null && <Typography.Text type="secondary">{pages === 1 ? "1 page" : `${pages} pages`}</Typography.Text>}
      </Flex>
      <PdfPages bytes={bytes} scale={scale} openFailed="Couldn't open this copy." drawFailed="Couldn't show this copy." onPages={setPages} />
    </Modal>
  );
}
