// The review operations on a filed copy: accept (with corrected values, clearing a refusal) into
// the queue, reject, correct the values in place, read the PDF again. Each ends with a fresh list.
import { movePendingItem, readJson, scanAlign, scanDecode, scanExtract, writeJson, writeJsonField, type BucketRef, type DecodeResult } from "../native/scanning";
import { itemFiles } from "../native/itemFolder";
import { acceptSettlesDuplicateCheck, type ScanCopy } from "../rules/scanCopy";
import { correctedFields, filedMasking, withEditedValues, type FiledMasking } from "../rules/scanRecord";
import { slashed } from "../rules/paths";
import { bucketRef, type EngineStore, type Expand } from "./engineState";

export interface ReviewHooks {
  state: EngineStore;
  expand: Expand;
  // The blank-page load under way, which a fresh reading waits for.
  blankLoad(): Promise<void>;
  refreshCopies(): Promise<void>;
  handOver(destDir: string): void;
}

export class Review {
  constructor(private readonly hooks: ReviewHooks) {}

  private async bucketRef(): Promise<BucketRef | null> {
    const s = this.hooks.state.get();
    return s.outputFolder ? bucketRef(s, await this.hooks.expand(s.outputFolder)) : null;
  }

  // `corrected`: the fields a person changed; a fresh reading has none. `masking`: taken again from
  // the template (a fresh reading), so a fixed masking releases a copy held for it.
  async rewriteRecordResult(dir: string, itemName: string, result: DecodeResult, corrected: readonly string[], masking?: FiledMasking): Promise<void> {
    const recordPath = itemFiles(dir, itemName).record;
    const record = JSON.parse(await readJson(recordPath));
    record.result = result;
    if (corrected.length > 0) record.corrected_fields = corrected;
    else delete record.corrected_fields;
    if (masking) {
      record.mask_config = masking.mask_config;
      if (masking.mask_problem !== undefined) record.mask_problem = masking.mask_problem;
      else delete record.mask_problem;
    }
    await writeJson(recordPath, JSON.stringify(record));
  }

  private writeValues(copy: ScanCopy & { result: DecodeResult }, values: Record<string, string>): Promise<void> {
    return this.rewriteRecordResult(copy.dir, copy.itemName, withEditedValues(copy.result, values), correctedFields(copy.result, values, copy.correctedFields));
  }

  async accept(copy: ScanCopy, values?: Record<string, string>): Promise<void> {
    const ref = await this.bucketRef();
    if (!ref || !copy.result) return;
    if (values) await this.writeValues({ ...copy, result: copy.result }, values);
    const record = itemFiles(copy.dir, copy.itemName).record;
    if (copy.serverRejection) await writeJsonField(record, "server_rejection", "");
    if (acceptSettlesDuplicateCheck(copy)) await writeJsonField(record, "duplicates_unchecked", "");
    const { dest_dir } = await movePendingItem(ref, copy.itemName, "accept");
    await this.hooks.refreshCopies();
    if (this.hooks.state.get().online) this.hooks.handOver(slashed(dest_dir));
  }

  async update(copy: ScanCopy, values: Record<string, string>): Promise<void> {
    if (!copy.result) return;
    await this.writeValues({ ...copy, result: copy.result }, values);
    await this.hooks.refreshCopies();
  }

  async reject(copy: ScanCopy): Promise<void> {
    const ref = await this.bucketRef();
    if (!ref) return;
    await movePendingItem(ref, copy.itemName, "reject");
    await this.hooks.refreshCopies();
  }

  async reread(copy: ScanCopy): Promise<DecodeResult | undefined> {
    const template = this.hooks.state.get().template;
    if (!template) return undefined;
    await this.hooks.blankLoad();
    const pdfPath = itemFiles(copy.dir, copy.itemName).pdf;
    await scanExtract(pdfPath);
    await scanAlign(pdfPath, template);
    const result = await scanDecode(pdfPath, template, this.hooks.state.get().blankPath);
    await this.rewriteRecordResult(copy.dir, copy.itemName, result, [], filedMasking(template));
    await this.hooks.refreshCopies();
    return result;
  }
}
