// A console engine on the real native side: a scratch folder with input, output and cache
// folders, generated sheets, an in-process web service that knows which value sets were
// uploaded already, and a recording upload queue.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { setBridge } from "../src/native";
import type { PolicyTemplate } from "../src/rules/policyTemplate";
import type { ConsoleService, DrainRequest, ProgressReceiver, UploadQueuePort } from "../src/engine/ports";
import { ScanEngine } from "../src/engine/scanEngine";
import { InvokeBridge } from "./invokeBridge";

export const BUILD = path.resolve(process.env.OSTREL_BUILD ?? new URL("../../build", import.meta.url).pathname);
const SHEETS = path.join(BUILD, "ostrel-sheets");
const INVOKE = path.join(BUILD, "ostrel-invoke");

export const sheetTemplate = (): PolicyTemplate => JSON.parse(execFileSync(SHEETS, ["template"], { encoding: "utf8" }));

export interface SheetOrder {
  name: string;
  kind: "blank" | "clear" | "doubtful" | "light" | "rotated" | "unaligned";
  values?: string[];
  pages?: number;
}

// Writes the sheets into `dir` in one run of the generator.
export function writeSheets(dir: string, sheets: SheetOrder[], scale = 0.5): void {
  const lines = sheets.map((s) => [path.join(dir, s.name), s.kind, s.values?.join(",") ?? "-", s.pages ?? 2].join("\t"));
  execFileSync(SHEETS, ["write", "--scale", String(scale)], { input: lines.join("\n") + "\n" });
}

// Marks a file as written `seconds` ago, so the settle rule need not be waited out.
export const age = (file: string, seconds: number) => {
  const t = Date.now() / 1000 - seconds;
  fs.utimesSync(file, t, t);
};

export class KnownSheetsService implements ConsoleService {
  readonly uploaded = new Set<string>();
  duplicateChecks = 0;
  constructor(private readonly blank: Uint8Array | null) {}

  static key(fields: Record<string, string>): string {
    return JSON.stringify(Object.entries(fields).sort());
  }

  async duplicateCount(_formatUuid: string, fields: Record<string, string>): Promise<number> {
    this.duplicateChecks++;
    return this.uploaded.has(KnownSheetsService.key(fields)) ? 1 : 0;
  }

  async blankPage(): Promise<Uint8Array | null> {
    return this.blank;
  }
}

export class RecordingQueue implements UploadQueuePort {
  readonly handed: { dir: string; at: number }[] = [];
  async runQueuedUpload(dir: string, _onProgress: ProgressReceiver) {
    this.handed.push({ dir, at: performance.now() });
  }
  async drainUploadQueue(_r: DrainRequest, _onProgress: ProgressReceiver) {}
}

export async function startRig(opts: { blank: Uint8Array | null; pauseOnReview?: boolean }) {
  const root = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-console-"));
  const home = path.join(root, "home");
  const input = path.join(home, "scans/in");
  const output = path.join(root, "out");
  for (const d of [input, output, path.join(root, "cache")]) fs.mkdirSync(d, { recursive: true });
  const bridge = new InvokeBridge(INVOKE, { OSTREL_CACHE_DIR: path.join(root, "cache") }, home);
  setBridge(bridge);
  const service = new KnownSheetsService(opts.blank);
  const queue = new RecordingQueue();
  const engine = new ScanEngine({ service, uploads: queue });
  bridge.store.set("pause_on_review", opts.pauseOnReview ?? false);
  engine.setUsername("ana");
  engine.setEnabled(true);
  engine.setOnline(true);
  await engine.mount();
  await engine.chooseFolders(input, output);
  return {
    root,
    input,
    output,
    bridge,
    service,
    queue,
    engine,
    async stop() {
      engine.dispose();
      await bridge.close();
      setBridge(null);
      fs.rmSync(root, { recursive: true, force: true });
    },
  };
}

export async function until(what: string, probe: () => boolean, ms = 60000, describe: () => unknown = () => "") {
  const end = Date.now() + ms;
  while (!probe()) {
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; saw ${JSON.stringify(describe())}`);
    await new Promise((r) => setTimeout(r, 50));
  }
}
