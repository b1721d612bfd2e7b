// Small copies and templates for the table tests of the console, history and comparison rules.
import type { DecodeResult, FieldResult } from "../../native/scanning";
import type { ScanCopy } from "../scanCopy";
import { corners, grid, policyTemplate } from "./templates";

export const TEMPLATE = policyTemplate({
  fiducials: corners(3),
  fields: [
    grid({ id: "roll", columns: 4, system_label: "roll_number" }),
    grid({ id: "qp", columns: 3, system_label: "question_paper_id" }),
    grid({ id: "extra", columns: 2 }),
  ],
});

export function field(field_id: string, value: string, extra: Partial<FieldResult> = {}): FieldResult {
  return { field_id, value, computed_value: value, confidence: 1, flagged: false, columns: [], reader: "selfreg", ...extra };
}

export function copy(over: Partial<ScanCopy> & { values?: Record<string, string> } = {}): ScanCopy {
  const { values, ...rest } = over;
  const fields = Object.entries(values ?? { roll: "1234", qp: "101" }).map(([id, v]) => field(id, v));
  return {
    itemName: "scan_0001_2026-03-02T09-00-00-000Z",
    dir: "/out/queue/scan_0001",
    folder: "queue",
    fileName: "scan_0001.pdf",
    scanningWindowFormat: "fmt",
    scannedAt: "2026-03-02T09:00:00.000Z",
    scannedBy: "demo",
    result: { alignment_confidence: 0.934, fiducials: [], fields, blank_status: "none" },
    pageCountMismatch: false,
    duplicateCount: 0,
    uploadAttempts: 0,
    correctedFields: [],
    status: "queued",
    uploadPercent: 0,
    ...rest,
  };
}

// A copy filed for review, for the review rules and pages.
export function reviewCopy(itemName: string, result: DecodeResult, over: Partial<ScanCopy> = {}): ScanCopy {
  return copy({
    itemName,
    dir: `/o/pending/W/F/${itemName}`,
    folder: "pending",
    fileName: "s.pdf",
    scanningWindowFormat: "F",
    scannedAt: "2026-12-14T03:00:00Z",
    scannedBy: "ann",
    result,
    status: "review",
    ...over,
  });
}
