// The upload queue: every item of the "queue" bucket goes to the web service (masked PDF, full
// PDF, sheet record) and on to "completed", or back to "pending" when the service refuses it.
// At most three items at once, one job per item folder; each step's result is written into the
// item's record at once, so an interrupted upload resumes after its last stored step.
import {
  listFolderItems,
  maskQueueItem,
  moveQueueItemToCompleted,
  moveQueueItemToPending,
  readFileBase64,
  readJson,
  writeJsonField,
  type BucketRef,
  type FolderItem,
  type MaskQueueArgs,
} from "../native/scanning";
import { itemFiles } from "../native/itemFolder";
import { isLostClaim } from "../rules/filing";
import { uploadAttempts, type UploadProgress } from "../rules/scanCopy";
import { duplicateCheckDue, maskProblemText, maskQueueArguments, parsedFields, type ScanRecord } from "../rules/scanRecord";
import {
  DUPLICATE_FOUND,
  MAX_ACTIVE_UPLOADS,
  SERVICE_CALL_LIMIT_MS,
  USER_CHANGED,
  baseName,
  drainOrder,
  fullPercent,
  itemLocation,
  maskedPercent,
  sheetRequestKey,
} from "../rules/upload";
import { createSheet, type SheetBody, type SheetOutcome } from "../service/sheets";
import { base64ToBytes, putToStorage, requestUpload, type UploadAddress } from "../service/storage";
import { serviceConsole } from "./consoleService";
import { checkDuplicates } from "./duplicateCheck";
import type { DrainRequest, ProgressReceiver, UploadQueuePort } from "./ports";
import { errorText } from "./text";

// The native commands a job uses.
export interface UploadNative {
  readJson(path: string): Promise<string>;
  writeJsonField(path: string, key: string, value: string): Promise<unknown>;
  maskQueueItem(pdfPath: string, args: MaskQueueArgs): Promise<string>;
  readFileBase64(path: string): Promise<string>;
  moveToPending(ref: BucketRef, itemName: string): Promise<unknown>;
  moveToCompleted(ref: BucketRef, itemName: string): Promise<unknown>;
  listQueue(ref: BucketRef): Promise<FolderItem[]>;
}

export const nativeUploads: UploadNative = {
  // A job's first read of the record claims the item, so no other station uploads it meanwhile.
  readJson: (path) => readJson(path, { claimUpload: true }),
  writeJsonField,
  maskQueueItem,
  readFileBase64,
  moveToPending: moveQueueItemToPending,
  moveToCompleted: moveQueueItemToCompleted,
  listQueue: (ref) => listFolderItems(ref, "queue"),
};

// The web service of a job, both calls with a time limit.
export interface UploadService {
  requestUpload(fileName: string, contentLength: number): Promise<UploadAddress>;
  createSheet(body: SheetBody, idempotencyKey: string): Promise<SheetOutcome>;
}

export const serviceUploads: UploadService = {
  requestUpload: (fileName, contentLength) =>
    requestUpload({ purpose: "scanned_answer_sheet", fileName, contentType: "application/pdf", contentLength, timeoutMs: SERVICE_CALL_LIMIT_MS }),
  createSheet: (body, key) => createSheet(body, key, SERVICE_CALL_LIMIT_MS),
};

export type PercentReceiver = (percent: number) => void;
export type Transfer = (url: string, bytes: Uint8Array, fileName: string, onPercent: PercentReceiver) => Promise<void>;
const storageTransfer: Transfer = (url, bytes, fileName, onProgress) => putToStorage(url, bytes, { contentType: "application/pdf", fileName, onProgress });

export interface UploadQueueDeps {
  native?: UploadNative;
  service?: UploadService;
  transfer?: Transfer;
  // A fresh random part for each sheet request key.
  nonce?: () => string;
  // The duplicate check of a copy filed without one: the count, or null without an answer.
  duplicates?: (formatUuid: string, parsedFields: Record<string, string>) => Promise<number | null>;
}

interface Job {
  dir: string;
  // Who was signed in when the job was queued: its service calls go out under that session only.
  user: string | null;
  receiver: ProgressReceiver;
  done: Promise<void>;
  finish(): void;
}

function randomHex(): string {
  const bytes = new Uint8Array(6);
  crypto.getRandomValues(bytes);
  return [...bytes].map((b) => b.toString(16).padStart(2, "0")).join("");
}

const stored = (v: unknown): v is string => typeof v === "string" && v !== "";

function parseRecord(json: string): Partial<ScanRecord> {
  const record = JSON.parse(json);
  if (record === null || typeof record !== "object" || Array.isArray(record)) throw "record is not a JSON object";
  return record;
}

export class UploadQueue implements UploadQueuePort {
  private readonly active = new Map<string, Job>();
  private waiting: Job[] = [];
  private user: string | null = null;
  private readonly native: UploadNative;
  private readonly service: UploadService;
  private readonly transfer: Transfer;
  private readonly nonce: () => string;
  private readonly duplicates: NonNullable<UploadQueueDeps["duplicates"]>;

  constructor(deps: UploadQueueDeps = {}) {
    this.native = deps.native ?? nativeUploads;
    this.service = deps.service ?? serviceUploads;
    this.transfer = deps.transfer ?? storageTransfer;
    this.nonce = deps.nonce ?? randomHex;
    this.duplicates = deps.duplicates ?? ((formatUuid, fields) => checkDuplicates(serviceConsole, formatUuid, fields));
  }

  // The signed-in user (null when signed out). Waiting jobs of another user are dropped: the right
  // user's drain queues them again. Running ones stop before their next service call.
  setUser(username: string | null): void {
    if (username === this.user) return;
    this.user = username;
    const dropped = this.waiting.filter((j) => j.user !== username);
    this.waiting = this.waiting.filter((j) => j.user === username);
    for (const job of dropped) job.finish();
  }

  get counts(): { active: number; waiting: number } {
    return { active: this.active.size, waiting: this.waiting.length };
  }

  runQueuedUpload(dir: string, onProgress: ProgressReceiver): Promise<void> {
    const existing = this.active.get(dir) ?? this.waiting.find((j) => j.dir === dir);
    if (existing) return existing.done;
    let finish!: () => void;
    const done = new Promise<void>((resolve) => (finish = resolve));
    this.waiting.push({ dir, user: this.user, receiver: onProgress, done, finish });
    this.pump();
    return done;
  }

  async drainUploadQueue(request: DrainRequest, onProgress: ProgressReceiver): Promise<void> {
    const { outputFolder, windowShortName, formatShortName, username } = request;
    const items = await this.native.listQueue({ outputFolder, windowShortName, formatShortName });
    await Promise.all(drainOrder(items, username).map((item) => this.runQueuedUpload(item.dir, onProgress)));
  }

  private pump(): void {
    while (this.active.size < MAX_ACTIVE_UPLOADS && this.waiting.length) {
      const job = this.waiting.shift()!;
      this.active.set(job.dir, job);
      void this.run(job).then(() => {
        this.active.delete(job.dir);
        job.finish();
        this.pump();
      });
    }
  }

  private checkUser(job: Job): void {
    if (job.user !== this.user) throw USER_CHANGED;
  }

  // One file to storage: its bytes, an upload address, the transfer; the upload's identifier.
  private async uploadFile(job: Job, path: string, onPercent: PercentReceiver): Promise<string> {
    const bytes = base64ToBytes(await this.native.readFileBase64(path));
    const name = baseName(path);
    this.checkUser(job);
    const address = await this.service.requestUpload(name, bytes.length);
    await this.transfer(address.presigned_url, bytes, name, onPercent);
    return address.uuid;
  }

  // Never rejects: every outcome is reported to the job's receiver.
  private async run(job: Job): Promise<void> {
    const { dir } = job;
    const itemName = baseName(dir);
    const files = itemFiles(dir, itemName);
    const recordPath = files.record;
    const report = (status: UploadProgress["status"], percent: number, error?: string) => {
      try {
        job.receiver(error === undefined ? { itemName: itemName, percent, status } : { itemName: itemName, percent, status, error });
      } catch {
        // A receiver's own failure is no upload failure.
      }
    };
    let attempts = 0;
    try {
      let text: string;
      try {
        text = await this.native.readJson(recordPath);
      } catch (e) {
        // Another station's upload: nothing of the item is touched, not even its error note.
        if (isLostClaim(errorText(e))) return report("claimed", 0, errorText(e));
        throw e;
      }
      const record = parseRecord(text);
      attempts = uploadAttempts(record);
      const location = itemLocation(dir);
      // A copy whose masking cannot be built goes back to review before anything is sent: it
      // must never go up with a "masked" PDF without the masking asked for.
      const masking = stored(record.masked_copy_uuid) ? null : maskQueueArguments(record.mask_config);
      if (masking && "problem" in masking) {
        await this.native.writeJsonField(recordPath, "mask_problem", masking.problem);
        await this.native.moveToPending(location, location.itemName);
        report("returned", 0, maskProblemText(masking.problem));
        return;
      }
      // A copy read while offline (or whose check failed) is checked before anything is sent; a
      // duplicate goes to review. Without an answer now either, it uploads as it would have then.
      if (duplicateCheckDue(record)) {
        this.checkUser(job);
        const found = await this.duplicates(record.scanning_window_format!, parsedFields(record.result!));
        if (found !== null && found > 0) {
          await this.native.writeJsonField(recordPath, "duplicate_count", String(found));
          await this.native.moveToPending(location, location.itemName);
          report("returned", 0, DUPLICATE_FOUND);
          return;
        }
        if (found !== null) await this.native.writeJsonField(recordPath, "duplicates_unchecked", "");
      }
      let masked = record.masked_copy_uuid;
      if (!stored(masked)) {
        const maskedPath = await this.native.maskQueueItem(files.pdf, masking!.args);
        masked = await this.uploadFile(job, maskedPath, (p) => report("uploading", maskedPercent(p)));
        await this.native.writeJsonField(recordPath, "masked_copy_uuid", masked);
      }
      report("uploading", 45);
      let full = record.full_copy_uuid;
      if (!stored(full)) {
        full = await this.uploadFile(job, files.pdf, (p) => report("uploading", fullPercent(p)));
        await this.native.writeJsonField(recordPath, "full_copy_uuid", full);
      }
      report("uploading", 90);
      if (!stored(record.sheet_uuid)) {
        const body = {
          full_copy: full,
          masked_copy: masked,
          parsed_data: record.result ?? null,
          scanning_window_format: record.scanning_window_format ?? null,
          scanned_at: record.scanned_at ?? null,
        };
        // The key goes into the record before the request: a lost reply or a crash sends the same
        // key again, and the service answers with the sheet it already made.
        let key = record.sheet_request_key;
        if (!stored(key)) {
          key = sheetRequestKey(full, this.nonce());
          await this.native.writeJsonField(recordPath, "sheet_request_key", key);
        }
        this.checkUser(job);
        const outcome = await this.service.createSheet(body, key);
        if ("refused" in outcome) {
          await this.native.writeJsonField(recordPath, "server_rejection", outcome.refused);
          // A corrected copy is a new request.
          await this.native.writeJsonField(recordPath, "sheet_request_key", "");
          await this.native.moveToPending(location, location.itemName);
          report("returned", 0, outcome.refused);
          return;
        }
        await this.native.writeJsonField(recordPath, "sheet_uuid", outcome.uuid);
      }
      await this.native.moveToCompleted(location, location.itemName);
      report("done", 100);
    } catch (e) {
      const error = errorText(e);
      if (error !== USER_CHANGED) {
        // Written before the report, so the listing the report triggers shows the failure.
        await this.native.writeJsonField(recordPath, "error", error).catch(() => {});
        await this.native.writeJsonField(recordPath, "upload_attempts", String(attempts + 1)).catch(() => {});
      }
      report("failed", 0, error);
    }
  }
}

// The queue of the page's life: uploads started on the scanning page carry on when it is left.
export const uploadQueue = new UploadQueue();
