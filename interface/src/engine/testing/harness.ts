// An engine on a fake bridge, a fake web service and a recording upload queue, mounted with an
// exam session and folders "~/in" and "/out".
import { vi } from "vitest";
import { setBridge } from "../../native";
import type { DecodeResult, FolderItem } from "../../native/scanning";
import type { ExamSession, SessionTemplate } from "@/service/records";
import type { UploadProgress } from "../../rules/scanCopy";
import { grid, policyTemplate } from "../../rules/testing/templates";
import type { ConsoleService, DrainRequest, ProgressReceiver } from "../ports";
import { ScanEngine, selectView } from "../scanEngine";
import { FakeNative, flush } from "./fakeNative";

export const HOME = "/home/ana";
export const INPUT = `${HOME}/in`;
export const NOW = Date.parse("2026-12-14T03:00:00.000Z");

export const TEMPLATE: SessionTemplate = policyTemplate({ fields: [grid({ id: "roll", columns: 3 })], total_sheets: 2 });

export const examSession = (uuid = "fmt-1", template: SessionTemplate = TEMPLATE): ExamSession => ({
  uuid,
  format_policy: { uuid: `pol-${uuid}`, name: "Maths", short_name: "F1", template, aggregation_field: null },
  scanning_window: { short_name: "W1" },
});

export const decoded = (flagged = false, value = "123"): DecodeResult => ({
  alignment_confidence: 0.9,
  fiducials: [],
  fields: [{ field_id: "roll", value, computed_value: value, confidence: 0.9, flagged, columns: [], reader: "blankdiff" }],
  blank_status: "used",
});

interface DupCall {
  formatUuid: string;
  fields: Record<string, string>;
  signal: AbortSignal;
  resolve(n: number): void;
  reject(e: unknown): void;
}

export class FakeService implements ConsoleService {
  readonly dup: DupCall[] = [];
  readonly blankGets: string[] = [];
  blankBody: () => Promise<Uint8Array | null> = async () => null;

  duplicateCount(formatUuid: string, fields: Record<string, string>, signal: AbortSignal): Promise<number> {
    return new Promise((resolve, reject) => this.dup.push({ formatUuid, fields, signal, resolve, reject }));
  }

  blankPage(policyUuid: string): Promise<Uint8Array | null> {
    this.blankGets.push(policyUuid);
    return this.blankBody();
  }
}

export class RecordingUploads {
  readonly handed: string[] = [];
  readonly drains: DrainRequest[] = [];
  receiver: ProgressReceiver | null = null;
  runQueuedUpload = async (dir: string, onProgress: ProgressReceiver) => {
    this.handed.push(dir);
    this.receiver = onProgress;
  };
  drainUploadQueue = async (request: DrainRequest, onProgress: ProgressReceiver) => {
    this.drains.push(request);
    this.receiver = onProgress;
  };
  report(p: UploadProgress) {
    this.receiver?.(p);
  }
}

export interface HarnessOptions {
  session?: ExamSession | null;
  stored?: Record<string, unknown>;
  watch?: { input: boolean; output: boolean };
  online?: boolean;
  buckets?: Record<string, FolderItem[]>;
  onUploadedSheetsChanged?: () => void;
}

export async function mountEngine(o: HarnessOptions = {}) {
  vi.useFakeTimers({ now: NOW });
  const native = new FakeNative();
  const stored: Record<string, unknown> = { input_folder: "~/in", output_folder: "/out", ...o.stored };
  const buckets = o.buckets ?? {};
  native
    .answer("path.home_dir", () => HOME)
    .answer("store.load", () => null)
    .answer("store.get", (a) => [stored[a.key as string] ?? null, a.key as string in stored])
    .answer("store.set", (a) => void (stored[a.key as string] = a.value))
    .answer("store.save", () => null)
    .answer("watch_scan_folders", () => o.watch ?? { input: true, output: true })
    .answer("unwatch_scan_folders", () => null)
    .answer("list_folder_items", (a) => buckets[a.folder as string] ?? [])
    .answer("count_input_pdfs", () => 0)
    .answer("stray_input_files", () => ({ count: 0, pdf_named: 0, groups: [] }))
    .answer("cached_blank_page", () => "/cache/blank_pages/b");
  setBridge(native);
  const service = new FakeService();
  const uploads = new RecordingUploads();
  const engine = new ScanEngine({ service, uploads, onUploadedSheetsChanged: o.onUploadedSheetsChanged });
  engine.setOnline(o.online ?? true);
  engine.setUsername("ana");
  engine.setEnabled(true);
  if (o.session !== null) engine.setExamSession(o.session ?? examSession());
  await engine.mount();
  await flush();
  return { native, service, uploads, engine, stored, buckets, state: () => selectView(engine.state.get()) };
}

export type Harness = Awaited<ReturnType<typeof mountEngine>>;

// Answers the oldest pending call of `cmd`, after checking its arguments when asked to.
export async function answer(h: Harness, cmd: string, value: unknown, check?: (args: Record<string, unknown>) => void) {
  const call = await h.native.take(cmd);
  check?.(call.args);
  call.resolve(value);
  await flush();
  return call;
}

export async function fail(h: Harness, cmd: string, text: string) {
  const call = await h.native.take(cmd);
  call.reject(text);
  await flush();
  return call;
}

// Reads one PDF through to finalize_scan; returns the finalize call's arguments.
export async function readThrough(
  h: Harness,
  file: string,
  r: { result?: DecodeResult; alignError?: string; pages?: number; duplicates?: number | "skip"; destBucket?: string } = {},
) {
  await answer(h, "next_pending_file", file);
  await answer(h, "scan_extract", null);
  if (r.alignError) {
    await fail(h, "scan_align", r.alignError);
  } else {
    await answer(h, "scan_align", { fiducials: [], confidence: 0.9 });
    await answer(h, "scan_decode", r.result ?? decoded());
    await answer(h, "pdf_page_count", r.pages ?? 2);
    if (r.duplicates !== "skip") {
      h.service.dup.at(-1)!.resolve(r.duplicates ?? 0);
      await flush();
    }
  }
  const stem = file.split("/").pop()!.replace(/\.pdf$/, "") + "_2026-12-14T03_00_00_000Z";
  const call = await answer(h, "finalize_scan", { dest_dir: `/out/${r.destBucket ?? "queue"}/W1/F1/${stem}` });
  return call.args;
}
