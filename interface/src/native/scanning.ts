// Reading, input-folder, bucket, record and blank-page commands, with the shapes of their replies.
import { command } from "./bridge";
import type { CommandName } from "./commands";

export interface LocatedFiducial {
  id: string;
  x_px: number | null;
  y_px: number | null;
}

export interface BubbleResult {
  row: number;
  fill_ratio: number | null;
  x_px: number | null;
  y_px: number | null;
}

export interface ColumnResult {
  column: number;
  selected_row: number | null;
  selected_label: string | null;
  bubbles: BubbleResult[];
}

export interface FieldResult {
  field_id: string;
  value: string;
  computed_value: string;
  confidence: number | null;
  flagged: boolean;
  columns: ColumnResult[];
  reader: string;
}

export interface AlignResult {
  fiducials: LocatedFiducial[];
  confidence: number | null;
}

export interface DecodeResult {
  alignment_confidence: number | null;
  fiducials: LocatedFiducial[];
  fields: FieldResult[];
  blank_status: "none" | "used" | "failed";
}

export type Bucket = "pending" | "queue" | "rejected" | "completed";
export type FilingDecision = "queue" | "pending" | "rejected";

// Why an item's record did not open: no record file; unreadable or damaged; or its seal does not
// open with this computer's passphrase (another SCAN_JSON_ENCRYPTION_SECRET, or altered bytes).
export type RecordFault = "missing" | "unreadable" | "passphrase";

// `json` is null when the record did not open; `record_error` then says why.
export interface FolderItem {
  stem: string; // the item name
  dir: string;
  json: string | null;
  record_error?: string;
  record_fault?: RecordFault;
}

export type StrayReason = "not_pdf" | "name_not_utf8" | "folder" | "not_a_file";

// What stays in the watch folder because it will never be read; `pdf_named` of them are counted
// by count_input_pdfs. Each group names its first few entries.
export interface StrayFiles {
  count: number;
  pdf_named: number;
  groups: { reason: StrayReason; count: number; names: string[] }[];
}

export interface DestDirResult {
  dest_dir: string;
}

// finalize_scan's reply: where the copy was filed, and its item as a listing shows it.
export type FinalizeScanReply = DestDirResult & Partial<FolderItem>;

export interface BucketRef {
  outputFolder: string;
  windowShortName: string;
  formatShortName: string;
}

export interface FinalizeScanArgs extends BucketRef {
  pdfPath: string;
  decision: FilingDecision;
  resultJson: string;
  scannedAt: string;
}

export const countInputPdfs = (inputFolder: string) => command<number>("count_input_pdfs", { inputFolder });

export const strayInputFiles = (inputFolder: string) => command<StrayFiles>("stray_input_files", { inputFolder });

// `skip`: paths the caller cannot file this run, so that the next settled PDF after them is offered.
export const nextPendingFile = (inputFolder: string, skip: readonly string[] = []) =>
  command<string | null>("next_pending_file", skip.length ? { inputFolder, skip } : { inputFolder });

export const scanExtract = (pdfPath: string) => command<null>("scan_extract", { pdfPath });
export const scanAlign = (pdfPath: string, template: unknown) => command<AlignResult>("scan_align", { pdfPath, template });
export const scanDecode = (pdfPath: string, template: unknown, blankPath: string | null) =>
  command<DecodeResult>("scan_decode", { pdfPath, template, blankPath });

export const pdfPageCount = (pdfPath: string) => command<number>("pdf_page_count", { pdfPath });

export const finalizeScan = (a: FinalizeScanArgs) =>
  command<FinalizeScanReply>("finalize_scan", {
    pdfPath: a.pdfPath,
    outputFolder: a.outputFolder,
    decision: a.decision,
    resultJson: a.resultJson,
    windowShortName: a.windowShortName,
    formatShortName: a.formatShortName,
    scannedAt: a.scannedAt,
  });

export const listFolderItems = (b: BucketRef, folder: Bucket) =>
  command<FolderItem[]>("list_folder_items", {
    outputFolder: b.outputFolder,
    folder,
    windowShortName: b.windowShortName,
    formatShortName: b.formatShortName,
  });

export const movePendingItem = (b: BucketRef, itemName: string, decision: "accept" | "reject") =>
  command<DestDirResult>("move_pending_item", {
    outputFolder: b.outputFolder,
    stem: itemName,
    decision,
    windowShortName: b.windowShortName,
    formatShortName: b.formatShortName,
  });

// `claimUpload`: the item is claimed for this station's upload first; while another station holds
// it, the call fails with "claimed by another station: ...".
export const readJson = (path: string, opts: { claimUpload?: boolean } = {}) =>
  command<string>("read_json", opts.claimUpload ? { path, claimUpload: true } : { path });
export const writeJson = (path: string, json: string) => command<null>("write_json", { path, json });
export const writeJsonField = (path: string, key: string, value: string) =>
  command<null>("write_json_field", { path, key, value });

export const cachedBlankPage = (uuid: string) => command<string | null>("cached_blank_page", { uuid });
export const storeBlankPage = (uuid: string, base64Bytes: string) =>
  command<string>("store_blank_page", { uuid, base64Bytes });

export interface MaskQueueArgs {
  pagesToMask: number;
  totalSheets: number | null;
  bCopy: { pagesToMask: number; maskPosition: "top" | "bottom"; pagesPerBCopy: number } | null;
}

// Writes "<item name>_masked.pdf" beside the PDF (kept when a whole one is there already); its path.
export const maskQueueItem = (pdfPath: string, a: MaskQueueArgs) =>
  command<string>("mask_queue_item", { pdfPath, pagesToMask: a.pagesToMask, totalSheets: a.totalSheets, bCopy: a.bCopy });

export const readFileBase64 = (path: string) => command<string>("read_file_base64", { path });

const queueMove = (cmd: CommandName) => (b: BucketRef, itemName: string) =>
  command<DestDirResult | null>(cmd, {
    outputFolder: b.outputFolder,
    stem: itemName,
    windowShortName: b.windowShortName,
    formatShortName: b.formatShortName,
  });
export const moveQueueItemToPending = queueMove("move_queue_item_to_pending");
export const moveQueueItemToCompleted = queueMove("move_queue_item_to_completed");
