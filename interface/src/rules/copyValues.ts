// A copy's read values and status label as the feed, the history and the CSV export list them.
import { COPY_STATUS_LABELS, type ScanCopy } from "./scanCopy";

// The value read for a field; "" when the copy has no such field.
export const fieldValue = (copy: Pick<ScanCopy, "result">, fieldId: string): string =>
  copy.result?.fields.find((f) => f.field_id === fieldId)?.value ?? "";

export const statusLabel = (copy: Pick<ScanCopy, "status">): string => COPY_STATUS_LABELS[copy.status];
