// Reading one PDF and filing it: the reading commands, the page count, the duplicate check, the
// bucket decision and the filing, all on one snapshot taken when the file was picked up.
import {
  finalizeScan,
  pdfPageCount,
  scanAlign,
  scanDecode,
  scanExtract,
  type Bucket,
  type DecodeResult,
  type FilingDecision,
  type FolderItem,
} from "../native/scanning";
import type { SessionTemplate } from "@/service/records";
import type { DuplicateFinding } from "../rules/scanRecord";
import { classifyReadError } from "../rules/readError";
import { alreadyFiledBucket, alreadyFiledText, filedAsDecided, isLostClaim, itemBucket } from "../rules/filing";
import { slashed } from "../rules/paths";
import {
  filedMasking,
  pageCountShort,
  readCopyDecision,
  readCopyRecord,
  unreadCopyRecord,
  type FilingContext,
} from "../rules/scanRecord";
import { errorText, lastPathPart } from "./text";

export interface FileSnapshot {
  template: SessionTemplate;
  formatUuid: string;
  windowShortName: string;
  formatShortName: string;
  username: string;
  blankPath: string | null;
  outputFolder: string;
}

export interface ReadCopyHooks {
  // The run was paused, or its epoch (session and folders) has moved on.
  mustStop(): boolean;
  // What the service and this station's own copies hold with the same values.
  duplicates(formatUuid: string, result: DecodeResult): Promise<DuplicateFinding>;
}

export type ReadAnswer = "queue" | "pending" | "read-error";

export interface FiledCopy {
  answer: ReadAnswer;
  decision: FilingDecision;
  // The item as a listing shows it (its `dir` is where it was filed), so the list need not be read again to show it.
  item: FolderItem;
  startedAt: number;
}

// A PDF that was read but could not be counted or filed; it stays in the input folder.
export class FilingError {
  constructor(
    readonly pdfPath: string,
    readonly text: string,
  ) {}

  get message(): string {
    return `Could not file ${lastPathPart(this.pdfPath)}: ${this.text}`;
  }
}

// A PDF whose bytes an item filed earlier already holds: nothing was filed for it, and that item
// is not this read's to hand over or review.
export class AlreadyFiled {
  constructor(
    readonly pdfPath: string,
    readonly bucket: Bucket | null,
  ) {}

  get message(): string {
    return alreadyFiledText(lastPathPart(this.pdfPath), this.bucket);
  }
}

// A PDF another station picked up first: it is that station's to file, and this run passes it over.
export class ClaimedElsewhere {
  constructor(
    readonly pdfPath: string,
    readonly text: string,
  ) {}

  get message(): string {
    return `${lastPathPart(this.pdfPath)} was left to another station — ${this.text}`;
  }
}

// undefined: the run had to stop before filing, and the PDF stays where it is.
export async function readCopy(pdfPath: string, snap: FileSnapshot, hooks: ReadCopyHooks): Promise<FiledCopy | undefined> {
  const startedAt = Date.now();
  const ctx: FilingContext = {
    formatUuid: snap.formatUuid,
    scannedAt: new Date(startedAt).toISOString(),
    username: snap.username,
    masking: filedMasking(snap.template),
  };

  let result: DecodeResult | null = null;
  let readError = "";
  try {
    await scanExtract(pdfPath);
    if (hooks.mustStop()) return undefined;
    await scanAlign(pdfPath, snap.template);
    if (hooks.mustStop()) return undefined;
    result = await scanDecode(pdfPath, snap.template, snap.blankPath);
  } catch (e) {
    readError = errorText(e);
  }
  if (hooks.mustStop()) return undefined;

  let decision: FilingDecision;
  let record;
  if (result) {
    let pages: number;
    try {
      pages = await pdfPageCount(pdfPath);
    } catch (e) {
      throw new FilingError(pdfPath, errorText(e));
    }
    if (hooks.mustStop()) return undefined;
    const mismatch = pageCountShort(snap.template, pages);
    const duplicates = await hooks.duplicates(snap.formatUuid, result);
    if (hooks.mustStop()) return undefined;
    decision = readCopyDecision(result, mismatch, duplicates, ctx.masking.mask_problem);
    record = readCopyRecord(ctx, result, mismatch, duplicates);
  } else {
    const { reason, detail } = classifyReadError(readError, snap.template);
    decision = "rejected";
    record = unreadCopyRecord(ctx, reason, detail, readError);
  }

  const resultJson = JSON.stringify(record);
  let filing;
  try {
    filing = await finalizeScan({
      pdfPath,
      outputFolder: snap.outputFolder,
      decision,
      resultJson,
      windowShortName: snap.windowShortName,
      formatShortName: snap.formatShortName,
      scannedAt: ctx.scannedAt,
    });
  } catch (e) {
    const text = errorText(e);
    const filedBefore = alreadyFiledBucket(text);
    if (filedBefore) throw new AlreadyFiled(pdfPath, filedBefore);
    if (isLostClaim(text)) throw new ClaimedElsewhere(pdfPath, text);
    throw new FilingError(pdfPath, text);
  }
  const destDir = slashed(filing.dest_dir);
  if (!filedAsDecided(destDir, decision)) throw new AlreadyFiled(pdfPath, itemBucket(destDir));
  const itemName = lastPathPart(destDir);
  // The reply names the record as stored (an earlier filing of this PDF finished now keeps its
  // own); a reply without it filed this record.
  const { dest_dir: _destDir, ...reply } = filing;
  const item: FolderItem = { ...reply, stem: itemName, dir: destDir, json: reply.json === undefined ? resultJson : reply.json };
  return {
    answer: result ? (decision as "queue" | "pending") : "read-error",
    decision,
    item,
    startedAt,
  };
}
