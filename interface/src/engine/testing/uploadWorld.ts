// An in-memory output folder, web service and storage for upload queue tests. Every step is
// logged; a step can be made to fail (`failAt`) or to wait until the test lets it go (`hold`).
import { itemFiles } from "../../native/itemFolder";
import type { BucketRef, FolderItem, MaskQueueArgs } from "../../native/scanning";
import type { UploadProgress } from "../../rules/scanCopy";
import { NO_SHEET_DATA, type SheetBody, type SheetOutcome } from "../../service/sheets";
import { NO_UPLOAD_DATA, type UploadAddress } from "../../service/storage";
import type { Transfer, UploadNative, UploadService } from "../uploadQueue";

export const OUT = "/out";
export const itemDir = (stem: string, bucket = "queue") => `${OUT}/${bucket}/W/F/${stem}`;

type Step =
  | "readJson"
  | "write"
  | "mask"
  | "readFile"
  | "requestUpload"
  | "transfer"
  | "createSheet"
  | "createSheetLost"
  | "moveToPending"
  | "moveToCompleted"
  | "listQueue";

export class UploadWorld implements UploadNative, UploadService {
  readonly records = new Map<string, Record<string, unknown>>();
  readonly buckets = new Map<string, string>();
  readonly log: string[] = [];
  readonly reports: UploadProgress[] = [];
  // storage: upload uuid -> file name; sheets by idempotency key
  readonly stored = new Map<string, string>();
  readonly sheets = new Map<string, { uuid: string; body: SheetBody }>();
  readonly sentKeys: string[] = [];
  refusal: { status: number; text: string } | null = null;
  // Items another station is uploading: the job's first read of their record is refused.
  readonly claimedElsewhere = new Set<string>();
  private failures = new Map<Step, { after: number; error: string }>();
  private holds = new Map<Step, (() => void)[] | null>();
  private next = 1;

  receiver = (p: UploadProgress) => void this.reports.push(p);

  add(stem: string, record: Record<string, unknown> = {}): string {
    const dir = itemDir(stem);
    this.records.set(dir, { scanned_at: "2026-12-14T03:00:00.000Z", scanning_window_format: "F-UUID", result: { fields: [] }, ...record });
    this.buckets.set(dir, "queue");
    return dir;
  }

  failAt(step: Step, error = `${step} broke`, after = 0): void {
    this.failures.set(step, { after, error });
  }

  clearFailures(): void {
    this.failures.clear();
  }

  hold(step: Step): void {
    this.holds.set(step, []);
  }

  // Lets the held calls of `step` go on (all when n is absent) and stops holding new ones.
  release(step: Step, n = Infinity): void {
    const waiting = this.holds.get(step) ?? [];
    waiting.splice(0, n).forEach((go) => go());
    if (!waiting.length && n === Infinity) this.holds.delete(step);
  }

  held(step: Step): number {
    return this.holds.get(step)?.length ?? 0;
  }

  private async step(step: Step, detail: string): Promise<void> {
    this.log.push(`${step} ${detail}`.trim());
    const waiting = this.holds.get(step);
    if (waiting) await new Promise<void>((go) => waiting.push(go));
    const f = this.failures.get(step);
    if (f) {
      if (f.after > 0) f.after--;
      else {
        this.failures.delete(step);
        throw f.error;
      }
    }
  }

  private dirOf(path: string): string {
    return path.slice(0, path.lastIndexOf("/"));
  }

  record(stem: string): Record<string, unknown> | undefined {
    for (const [dir, r] of this.records) if (dir.endsWith(`/${stem}`)) return r;
    return undefined;
  }

  bucketOf(stem: string): string | undefined {
    for (const [dir, b] of this.buckets) if (dir.endsWith(`/${stem}`)) return b;
    return undefined;
  }

  // ---- native ----
  async readJson(path: string): Promise<string> {
    await this.step("readJson", path);
    const stem = this.dirOf(path).slice(this.dirOf(path).lastIndexOf("/") + 1);
    if (this.claimedElsewhere.has(stem)) throw `claimed by another station: ${stem} is being uploaded by the station on desk-2 (process 7)`;
    const r = this.records.get(this.dirOf(path));
    if (!r) throw `failed to read ${path}`;
    return JSON.stringify(r);
  }

  async writeJsonField(path: string, key: string, value: string): Promise<null> {
    await this.step("write", `${key}=${value}`);
    const r = this.records.get(this.dirOf(path));
    if (!r) throw `failed to read ${path}`;
    r[key] = value;
    return null;
  }

  async maskQueueItem(pdfPath: string, args: MaskQueueArgs): Promise<string> {
    await this.step("mask", JSON.stringify(args));
    const dir = this.dirOf(pdfPath);
    return itemFiles(dir, dir.slice(dir.lastIndexOf("/") + 1)).masked;
  }

  async readFileBase64(path: string): Promise<string> {
    await this.step("readFile", path.slice(path.lastIndexOf("/") + 1));
    return btoa("%PDF-" + path);
  }

  private move(ref: BucketRef, stem: string, to: string) {
    const from = `${ref.outputFolder}/queue/${ref.windowShortName}/${ref.formatShortName}/${stem}`;
    if (this.buckets.get(from) !== "queue") throw `no queue item ${stem}`;
    this.buckets.set(from, to);
    return null;
  }

  async moveToPending(ref: BucketRef, stem: string) {
    await this.step("moveToPending", stem);
    return this.move(ref, stem, "pending");
  }

  async moveToCompleted(ref: BucketRef, stem: string) {
    await this.step("moveToCompleted", stem);
    return this.move(ref, stem, "completed");
  }

  async listQueue(ref: BucketRef): Promise<FolderItem[]> {
    await this.step("listQueue", ref.outputFolder);
    return [...this.records]
      .filter(([dir]) => this.buckets.get(dir) === "queue")
      .map(([dir, r]) => ({ stem: dir.slice(dir.lastIndexOf("/") + 1), dir, json: r.__broken ? "{" : JSON.stringify(r) }));
  }

  // ---- service ----
  async requestUpload(fileName: string, _length: number): Promise<UploadAddress> {
    await this.step("requestUpload", fileName);
    const uuid = `u${this.next++}`;
    this.stored.set(uuid, "");
    return { uuid, presigned_url: `https://storage.test/${uuid}` };
  }

  async createSheet(body: SheetBody, key: string): Promise<SheetOutcome> {
    await this.step("createSheet", key);
    this.sentKeys.push(key);
    if (this.refusal) return { refused: this.refusal.text };
    const known = this.sheets.get(key);
    const sheet = known ?? { uuid: `s${this.next++}`, body };
    this.sheets.set(key, sheet);
    // The service made the sheet, but its reply never arrives.
    await this.step("createSheetLost", key);
    return { uuid: sheet.uuid };
  }

  transfer: Transfer = async (url, _bytes, name, onPercent) => {
    await this.step("transfer", name);
    onPercent(50);
    onPercent(100);
    this.stored.set(url.slice(url.lastIndexOf("/") + 1), name);
  };

  // Steps of the log without their details.
  steps(): string[] {
    return this.log.map((l) => l.split(" ")[0]!);
  }
}

export { NO_SHEET_DATA, NO_UPLOAD_DATA };
