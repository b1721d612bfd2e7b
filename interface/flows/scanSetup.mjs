// The scanning page's set-up for a run over generated scans: the demo exam session that reads
// them, one sheet of it already uploaded (what a duplicate check finds), and the folders.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { seedUploadedSheet } from "../../tools/standin/lib/uploaded-sheet.mjs";
import { root, seedSession } from "./harness.mjs";

export const SHEETS = path.join(root, "build/ostrel-sheets");
export const SCANNING = "/assessment/digital-evaluation/answer-sheet-scanning/";
// What was read on the sheet uploaded before.
export const DUP = ["987654", "123456", "000000", "999999", "135790", "246801"];

// Scans written two minutes old, so the watch takes them as settled.
export function writeSheets(dir, sheets) {
  const lines = sheets.map((s) => [path.join(dir, s.name), s.kind, s.values?.join(",") ?? "-", 2].join("\t"));
  execFileSync(SHEETS, ["write", "--scale", "0.5"], { input: lines.join("\n") + "\n" });
  const t = Date.now() / 1000 - 120;
  for (const s of sheets) fs.utimesSync(path.join(dir, s.name), t, t);
}

// The demo exam session reads the generated sheets, and one sheet with the DUP values is uploaded.
export function prepare(f) {
  const work = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-scanning-flow-"));
  const input = path.join(work, "in");
  const output = path.join(work, "out");
  fs.mkdirSync(input);
  fs.mkdirSync(output);
  writeSheets(work, [{ name: "blank.pdf", kind: "blank" }, { name: "earlier.pdf", kind: "clear", values: DUP }]);
  const template = seedUploadedSheet(f.standin.state, { sheets: SHEETS, blankPdf: path.join(work, "blank.pdf"), earlierPdf: path.join(work, "earlier.pdf"), values: DUP });
  const cookie = seedSession(f.standin);
  f.bridge.seed("auth.json", { session_cookie: cookie });
  f.bridge.seed("scan-folders.json", { input_folder: input, output_folder: output, pause_on_review: false });
  return { work, input, output, template };
}
