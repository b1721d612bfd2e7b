import { Tag } from "antd";
import { COPY_STATUS_LABELS, type CopyStatus } from "@/rules/scanCopy";

const COLOURS: Record<CopyStatus, string> = {
  review: "gold",
  rejected: "red",
  failed: "red",
  queued: "blue",
  held: "default",
  uploading: "processing",
  uploaded: "green",
};

export function StatusPill({ status }: { status: CopyStatus }) {
  return (
    <Tag color={COLOURS[status]} data-testid="status-pill">
      {COPY_STATUS_LABELS[status]}
    </Tag>
  );
}
