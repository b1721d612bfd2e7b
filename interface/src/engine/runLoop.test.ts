import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../native";
import type { DecodeResult } from "../native/scanning";
import { STREAK_STOP_TEXT } from "../rules/consoleState";
import { grid } from "../rules/testing/templates";
import { selectCopies } from "./scanEngine";
import { flush, NOISE } from "./testing/fakeNative";
import { answer, decoded, examSession, fail, INPUT, mountEngine, readThrough, TEMPLATE, type Harness } from "./testing/harness";

afterEach(() => {
  setBridge(null);
  vi.useRealTimers();
});

const A = `${INPUT}/a.pdf`;
const B = `${INPUT}/b.pdf`;
const MASK = { pages_to_mask: 1, total_sheets: 2, b_copy: null };
const FILING = { scanning_window_format: "fmt-1", scanned_at: "2026-12-14T03:00:00.000Z", scanned_by: "ana" };

async function started(o = {}) {
  const h = await mountEngine(o);
  h.engine.start();
  await flush();
  return h;
}

describe("reading one PDF", () => {
  const cases: {
    name: string;
    read: Parameters<typeof readThrough>[2];
    online?: boolean;
    decision: string;
    record: Record<string, unknown>;
    handedOver: boolean;
    reviewPause: boolean;
  }[] = [
    {
      name: "a clear sheet goes to the queue and is handed over",
      read: {},
      decision: "queue",
      record: { ...FILING, result: decoded(), mask_config: MASK, page_count_mismatch: false, duplicate_count: 0 },
      handedOver: true,
      reviewPause: false,
    },
    {
      name: "a flagged field goes to review and pauses",
      read: { result: decoded(true), destBucket: "pending" },
      decision: "pending",
      record: { ...FILING, result: decoded(true), mask_config: MASK, page_count_mismatch: false, duplicate_count: 0 },
      handedOver: false,
      reviewPause: true,
    },
    {
      name: "fewer pages than total_sheets go to review",
      read: { pages: 1, destBucket: "pending" },
      decision: "pending",
      record: { ...FILING, result: decoded(), mask_config: MASK, page_count_mismatch: true, duplicate_count: 0 },
      handedOver: false,
      reviewPause: true,
    },
    {
      name: "duplicates on the service go to review",
      read: { duplicates: 2, destBucket: "pending" },
      decision: "pending",
      record: { ...FILING, result: decoded(), mask_config: MASK, page_count_mismatch: false, duplicate_count: 2 },
      handedOver: false,
      reviewPause: true,
    },
    {
      name: "offline, a clear sheet is saved to the queue unchecked, to be checked before its upload",
      read: { duplicates: "skip" },
      online: false,
      decision: "queue",
      record: { ...FILING, result: decoded(), mask_config: MASK, page_count_mismatch: false, duplicate_count: 0, duplicates_unchecked: true },
      handedOver: false,
      reviewPause: false,
    },
    {
      name: "a sheet whose corner marks are not found is rejected",
      read: { alignError: "could not locate fiducial 'tl'", destBucket: "rejected" },
      decision: "rejected",
      record: {
        ...FILING,
        result: null,
        mask_config: MASK,
        reject_reason: "template_not_matched",
        reject_detail: "corner marks not found",
        read_error: "could not locate fiducial 'tl'",
      },
      handedOver: false,
      reviewPause: false,
    },
  ];

  it.each(cases)("$name", async (c) => {
    const h = await started({ online: c.online });
    const filed = await readThrough(h, A, c.read);
    const names = h.native.names([...NOISE, "cached_blank_page"]);
    expect(names.slice(0, names.indexOf("finalize_scan") + 1)).toEqual(
      c.read!.alignError
        ? ["next_pending_file", "scan_extract", "scan_align", "finalize_scan"]
        : ["next_pending_file", "scan_extract", "scan_align", "scan_decode", "pdf_page_count", "finalize_scan"],
    );
    const decode = h.native.log.find((x) => x.cmd === "scan_decode");
    if (decode) expect(decode.args).toEqual({ pdfPath: A, template: TEMPLATE, blankPath: "/cache/blank_pages/b" });
    expect(filed).toEqual({
      pdfPath: A,
      outputFolder: "/out",
      decision: c.decision,
      resultJson: JSON.stringify(c.record),
      windowShortName: "W1",
      formatShortName: "F1",
      scannedAt: "2026-12-14T03:00:00.000Z",
    });
    expect(h.service.dup.length).toBe(c.read!.duplicates === "skip" || c.read!.alignError ? 0 : 1);
    expect(h.uploads.handed.length).toBe(c.handedOver ? 1 : 0);
    const s = h.state();
    expect(s.lastItemName).toBe("a_2026-12-14T03_00_00_000Z");
    expect(s.session!.reads).toEqual([{ itemName: "a_2026-12-14T03_00_00_000Z", at: expect.any(Number), durationMs: 0 }]);
    expect([s.pauseReason, s.attentionItemName, s.running]).toEqual(
      c.reviewPause ? ["review", "a_2026-12-14T03_00_00_000Z", false] : [null, null, true],
    );
  });

  it("a sheet whose masking cannot be built goes to review with the reason and the masking as asked", async () => {
    const b_copy = { pages_to_mask: 0.3, mask_position: "Top", pages_per_b_copy: 2 };
    const h = await started({ session: examSession("fmt-1", { ...TEMPLATE, b_copy }) });
    const filed = await readThrough(h, A, { destBucket: "pending" });
    expect(filed.decision).toBe("pending");
    expect(JSON.parse(filed.resultJson as string)).toMatchObject({
      mask_config: { pages_to_mask: 1, total_sheets: 2, b_copy },
      mask_problem: 'the B-copy band position is "Top", not "top" or "bottom"',
    });
    expect(h.uploads.handed).toEqual([]);
  });

  // The service knows only uploaded sheets: a second copy of a sheet whose first is filed but not
  // uploaded yet is found among this station's own copies, online or not.
  it.each([
    { name: "online, while the first is uploading", online: true },
    { name: "offline, the two dropped together", online: false },
  ])("a second copy of a sheet goes to review as a duplicate of the first: $name", async ({ online }) => {
    const h = await started({ online });
    const read = { duplicates: online ? 0 : ("skip" as const) };
    const first = await readThrough(h, A, read);
    expect(first.decision).toBe("queue");
    const second = await readThrough(h, B, { ...read, destBucket: "pending" });
    expect(second.decision).toBe("pending");
    expect(JSON.parse(second.resultJson as string)).toMatchObject({ duplicate_count: 0, local_duplicates: ["a_2026-12-14T03_00_00_000Z"] });
    expect(h.uploads.handed).toEqual(online ? ["/out/queue/W1/F1/a_2026-12-14T03_00_00_000Z"] : []);
  });

  it("sends the decoded values to the duplicate check and gives up after five seconds", async () => {
    const h = await started();
    await answer(h, "next_pending_file", A);
    await answer(h, "scan_extract", null);
    await answer(h, "scan_align", { fiducials: [], confidence: 1 });
    await answer(h, "scan_decode", decoded(false, "042"));
    await answer(h, "pdf_page_count", 2);
    expect(h.service.dup[0]).toMatchObject({ formatUuid: "fmt-1", fields: { roll: "042" } });
    await vi.advanceTimersByTimeAsync(4999);
    expect(h.native.count("finalize_scan")).toBe(0);
    await vi.advanceTimersByTimeAsync(1);
    expect(h.service.dup[0]!.signal.aborted).toBe(true);
    const f = await answer(h, "finalize_scan", { dest_dir: "/out/queue/W1/F1/a_x" });
    expect(f.args.decision).toBe("queue");
  });

  it("a failed duplicate check counts as none", async () => {
    const h = await started();
    await answer(h, "next_pending_file", A);
    await answer(h, "scan_extract", null);
    await answer(h, "scan_align", {});
    await answer(h, "scan_decode", decoded());
    await answer(h, "pdf_page_count", 2);
    h.service.dup[0]!.reject("Network Error");
    const f = await answer(h, "finalize_scan", { dest_dir: "/out/queue/W1/F1/a_x" });
    expect(f.args.decision).toBe("queue");
    expect(JSON.parse(f.args.resultJson as string)).toMatchObject({ duplicate_count: 0, duplicates_unchecked: true });
  });
});

describe("the three-in-a-row stop", () => {
  it("stops on the third unreadable PDF in a row; a read copy in between starts the count again", async () => {
    const h = await started({ stored: { pause_on_review: false } });
    const E = { alignError: "singular system while solving affine transform", destBucket: "rejected" };
    for (const r of [E, E, {}, E, E]) await readThrough(h, A, r);
    expect(h.state()).toMatchObject({ running: true, error: null });
    await readThrough(h, A, E);
    expect(h.state()).toMatchObject({ running: false, error: STREAK_STOP_TEXT, pauseReason: "error" });
    expect(h.native.pending().filter((c) => c.cmd === "next_pending_file")).toEqual([]);
  });
});

describe("a run paused for review", () => {
  const STEM = "a_2026-12-14T03_00_00_000Z";
  const waiting = (stem: string) => ({
    stem,
    dir: `/out/pending/W1/F1/${stem}`,
    json: JSON.stringify({ ...FILING, result: decoded(true), mask_config: MASK, page_count_mismatch: false, duplicate_count: 0 }),
  });

  async function pausedForReview(o: { other?: boolean } = {}) {
    const h = await started({ stored: { pause_on_review: true }, buckets: { pending: o.other ? [waiting("b_2026")] : [] } });
    await readThrough(h, A, { result: decoded(true), destBucket: "pending" });
    expect(h.state()).toMatchObject({ running: false, pauseReason: "review", attentionItemName: STEM });
    return h;
  }

  // Settles one copy as review does: moved out of "pending" and listed again.
  async function settle(h: Harness, stem: string, decision: "accept" | "reject") {
    const copy = selectCopies(h.engine.state.get()).find((c) => c.itemName === stem)!;
    const moving = decision === "accept" ? h.engine.acceptCopy(copy) : h.engine.rejectCopy(copy);
    const bucket = decision === "accept" ? "queue" : "rejected";
    h.buckets.pending = (h.buckets.pending ?? []).filter((i) => i.stem !== stem);
    h.buckets[bucket] = [{ ...waiting(stem), dir: `/out/${bucket}/W1/F1/${stem}` }];
    await answer(h, "move_pending_item", { dest_dir: `/out/${bucket}/W1/F1/${stem}` });
    await moving;
    await flush();
  }

  it.each(["accept", "reject"] as const)("goes on once the copy it waits for is settled (%s)", async (decision) => {
    const h = await pausedForReview();
    await settle(h, STEM, decision);
    expect(h.state()).toMatchObject({ running: true, pauseReason: null, attentionItemName: null });
    await answer(h, "next_pending_file", B);
    expect((await h.native.take("scan_extract")).args.pdfPath).toBe(B);
  });

  it("waits while another copy of the session still needs review", async () => {
    const h = await pausedForReview({ other: true });
    await settle(h, STEM, "accept");
    expect(h.state()).toMatchObject({ running: false, pauseReason: "review" });
    expect(h.native.pending().filter((c) => c.cmd === "next_pending_file")).toEqual([]);
    await settle(h, "b_2026", "reject");
    expect(h.state().running).toBe(true);
  });

  it("while locked, stops saying it waits for review and stays paused", async () => {
    const h = await pausedForReview();
    h.engine.setEnabled(false);
    await settle(h, STEM, "accept");
    expect(h.state()).toMatchObject({ running: false, pauseReason: "manual", attentionItemName: null });
    expect(h.native.pending().filter((c) => c.cmd === "next_pending_file")).toEqual([]);
  });
});

describe("pause and resume", () => {
  const points = ["scan_extract", "scan_align", "scan_decode", "pdf_page_count", "duplicate check"] as const;

  async function readUntil(h: Harness, point: (typeof points)[number]) {
    await answer(h, "next_pending_file", A);
    for (const step of ["scan_extract", "scan_align", "scan_decode", "pdf_page_count"] as const) {
      const call = await h.native.take(step);
      if (step === point) return () => call.resolve(step === "scan_decode" ? decoded() : step === "pdf_page_count" ? 2 : {});
      call.resolve(step === "scan_decode" ? decoded() : step === "pdf_page_count" ? 2 : {});
      await flush();
    }
    return () => h.service.dup[0]!.resolve(0);
  }

  it.each(points)("a pause during %s files nothing and Resume reads the PDF again in the same loop", async (point) => {
    const h = await started();
    const finish = await readUntil(h, point);
    h.engine.pause();
    h.engine.start(); // Resume before the loop has ended
    h.engine.pause();
    finish();
    await flush();
    expect(h.native.count("finalize_scan")).toBe(0);
    expect(h.state()).toMatchObject({ running: false, pauseReason: "manual" });
    h.engine.start();
    h.engine.start(); // a double click gives one loop
    await flush();
    expect(h.native.pending().filter((c) => c.cmd === "next_pending_file").length).toBe(1);
    await readThrough(h, A);
    expect(h.native.log.filter((c) => c.cmd === "scan_extract").map((c) => c.args.pdfPath)).toEqual([A, A]);
  });
});

describe("a change of exam session while reading", () => {
  const points = ["scan_extract", "scan_align", "scan_decode", "pdf_page_count", "finalize_scan"] as const;

  it.each(points)("during %s: the old loop stops touching the new session, which starts with its own template", async (point) => {
    const h = await started({ stored: { pause_on_review: true } });
    await answer(h, "next_pending_file", A);
    const order = ["scan_extract", "scan_align", "scan_decode", "pdf_page_count", "finalize_scan"];
    const values: Record<string, unknown> = {
      scan_extract: null,
      scan_align: {},
      scan_decode: decoded(true),
      pdf_page_count: 2,
      finalize_scan: { dest_dir: "/out/pending/W1/F1/a_old" },
    };
    let held;
    for (const step of order) {
      held = await h.native.take(step);
      if (step === point) break;
      held.resolve(values[step]);
      await flush();
      if (step === "pdf_page_count") h.service.dup[0]!.resolve(0);
    }
    const other = { ...TEMPLATE, fields: [grid({ id: "enrol", columns: 5 })] };
    h.engine.setExamSession(examSession("fmt-2", other));
    h.engine.start(); // pressed at once: waits for the old loop to end
    expect(h.state()).toMatchObject({ running: true, session: null, storedCopies: [] });
    held!.resolve(values[point]);
    await flush();
    expect(h.native.count("finalize_scan")).toBe(point === "finalize_scan" ? 1 : 0);
    const s = h.state();
    expect([s.lastItemName, s.attentionItemName, s.pauseReason, s.error]).toEqual([null, null, null, null]);
    expect(h.uploads.handed).toEqual([]);
    // The new loop reads with the new template.
    await answer(h, "next_pending_file", B);
    await answer(h, "scan_extract", null);
    expect((await h.native.take("scan_align")).args.template).toEqual(other);
  });

  it("a pause while the new loop waits for the old one to end holds the new loop back", async () => {
    const h = await started();
    await answer(h, "next_pending_file", A);
    const extract = await h.native.take("scan_extract");
    h.engine.setExamSession(examSession("fmt-2"));
    h.engine.start();
    h.engine.pause();
    expect(h.state()).toMatchObject({ running: false, pauseReason: "manual" });
    extract.resolve(null);
    await flush();
    expect(h.native.count("next_pending_file")).toBe(1);
    expect(h.state()).toMatchObject({ running: false, pauseReason: "manual" });
  });

  it("a template refetched mid-file does not reach that file's later steps", async () => {
    const h = await started();
    await answer(h, "next_pending_file", A);
    await answer(h, "scan_extract", null);
    const edited = { ...TEMPLATE, total_sheets: 9 };
    h.engine.setExamSession(examSession("fmt-1", edited));
    await answer(h, "scan_align", {});
    const decode = await answer(h, "scan_decode", decoded());
    expect(decode.args.template).toEqual(TEMPLATE);
    await answer(h, "pdf_page_count", 2);
    h.service.dup[0]!.resolve(0);
    const f = await answer(h, "finalize_scan", { dest_dir: "/out/queue/W1/F1/a_x" });
    expect(JSON.parse(f.args.resultJson as string).mask_config.total_sheets).toBe(2);
  });
});

describe("a change of folders while running", () => {
  it("ends the old loop unfiled and reads the new input folder into the new output folder", async () => {
    const h = await started();
    await answer(h, "next_pending_file", A);
    const extract = await h.native.take("scan_extract");
    await h.engine.setFolders("/scans/in2", "/scans/out2");
    extract.resolve(null);
    await flush();
    expect(h.native.count("scan_align")).toBe(0);
    expect(h.stored).toMatchObject({ input_folder: "/scans/in2", output_folder: "/scans/out2" });
    const next = await answer(h, "next_pending_file", "/scans/in2/c.pdf");
    expect(next.args).toEqual({ inputFolder: "/scans/in2" });
    await answer(h, "scan_extract", null);
    await answer(h, "scan_align", {});
    await answer(h, "scan_decode", decoded());
    await answer(h, "pdf_page_count", 2);
    h.service.dup[0]!.resolve(0);
    const f = await h.native.take("finalize_scan");
    expect(f.args.outputFolder).toBe("/scans/out2");
    expect(h.state().running).toBe(true);
  });
});

describe("the wait when no PDF has settled", () => {
  async function idle(h: Harness, count: number) {
    h.native.answer("count_input_pdfs", () => count);
    await answer(h, "next_pending_file", null);
    await flush();
  }

  it.each([
    { name: "files still settling", count: 1, watch: { input: true, output: true }, ms: 1000 },
    { name: "a watched empty folder", count: 0, watch: { input: true, output: true }, ms: 30000 },
    { name: "an unwatched empty folder", count: 0, watch: { input: false, output: false }, ms: 2000 },
  ])("$name: $ms ms", async ({ count, watch, ms }) => {
    const h = await started({ watch });
    await idle(h, count);
    await vi.advanceTimersByTimeAsync(ms - 1);
    expect(h.native.pending().some((c) => c.cmd === "next_pending_file")).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    await h.native.take("next_pending_file");
  });

  it("a folder event or a pause ends the wait early", async () => {
    const h = await started();
    await idle(h, 0);
    h.native.emit("scan-folders-changed", { input: true, output: false });
    await h.native.take("next_pending_file");
    await idle(h, 0);
    h.engine.pause();
    await flush();
    expect(h.state().running).toBe(false);
  });

  it("a folder event that comes while the loop awaits a command still wakes the next wait", async () => {
    const h = await started();
    h.native.answer("count_input_pdfs", null);
    await answer(h, "next_pending_file", null);
    const counting = (await h.native.pending()).filter((c) => c.cmd === "count_input_pdfs").at(-1)!;
    h.native.emit("scan-folders-changed", { input: true, output: false });
    counting.resolve(0);
    h.native.answer("count_input_pdfs", () => 0);
    await flush();
    await h.native.take("next_pending_file");
  });
});

describe("a PDF that cannot be filed", () => {
  it.each(["pdf_page_count", "finalize_scan"])("when %s fails it is named, and Resume goes on with the next one", async (step) => {
    const h = await started();
    await answer(h, "next_pending_file", A);
    await answer(h, "scan_extract", null);
    await answer(h, "scan_align", {});
    await answer(h, "scan_decode", decoded());
    if (step === "finalize_scan") {
      await answer(h, "pdf_page_count", 2);
      h.service.dup[0]!.resolve(0);
      await flush();
    }
    await fail(h, step, "failed to remove source pdf after copy: Permission denied");
    expect(h.state()).toMatchObject({
      running: false,
      pauseReason: "error",
      error: "Could not file a.pdf: failed to remove source pdf after copy: Permission denied",
    });
    h.engine.start();
    const next = await answer(h, "next_pending_file", B);
    expect(next.args).toEqual({ inputFolder: INPUT, skip: [A] });
    expect((await h.native.take("scan_extract")).args.pdfPath).toBe(B);
  });

  it("a failing folder listing stops the run with its text", async () => {
    const h = await started();
    await fail(h, "next_pending_file", "failed to read input folder: No such file or directory");
    expect(h.state()).toMatchObject({ running: false, pauseReason: "error", error: "failed to read input folder: No such file or directory" });
  });
});

describe("a PDF whose sheet was filed before, or that another station is filing", () => {
  // The native side refuses it, or (as it once did) replies the earlier item wherever that lies.
  it.each<{ name: string; refusal?: string; destDir?: string; read: { result?: DecodeResult }; shown: string; notice?: string }>([
    {
      name: "claimed by another station",
      refusal: "claimed by another station: a.pdf is being filed by the station on desk-2 (process 7)",
      read: { result: decoded(true) },
      shown: "",
      notice: "a.pdf was left to another station — claimed by another station: a.pdf is being filed by the station on desk-2 (process 7)",
    },
    { name: "refused as filed in rejected", refusal: "already filed in rejected", read: {}, shown: "Rejected" },
    { name: "refused as filed in completed", refusal: "already filed in completed", read: {}, shown: "Uploaded" },
    { name: "answered with a rejected item", destDir: "/out/rejected/W1/F1/a_old", read: {}, shown: "Rejected" },
    {
      name: "answered with an uploaded item while review was decided",
      destDir: "/out/completed/W1/F1/a_old",
      read: { result: decoded(true) },
      shown: "Uploaded",
    },
  ])("$name: nothing is handed over or paused for, the user is told, and the run goes on", async (c) => {
    const h = await started({ stored: { pause_on_review: true } });
    await answer(h, "next_pending_file", A);
    await answer(h, "scan_extract", null);
    await answer(h, "scan_align", {});
    await answer(h, "scan_decode", c.read.result ?? decoded());
    await answer(h, "pdf_page_count", 2);
    h.service.dup[0]!.resolve(0);
    await flush();
    if (c.refusal) await fail(h, "finalize_scan", c.refusal);
    else await answer(h, "finalize_scan", { dest_dir: c.destDir });
    expect(h.uploads.handed).toEqual([]);
    const s = h.state();
    expect([s.running, s.pauseReason, s.attentionItemName, s.error, s.lastItemName]).toEqual([true, null, null, null, null]);
    expect(s.session!.reads).toEqual([]);
    expect(s.notice).toBe(c.notice ?? `a.pdf was not filed again: the same file is already filed under "${c.shown}".`);
    const next = await answer(h, "next_pending_file", B);
    expect(next.args).toEqual({ inputFolder: INPUT, skip: [A] });
    expect((await h.native.take("scan_extract")).args.pdfPath).toBe(B);
  });
});

describe("start without what a run needs", () => {
  it("does nothing without a template or folders", async () => {
    const h = await mountEngine({ session: examSession("fmt-1", null as never) });
    h.engine.start();
    await flush();
    expect(h.state().running).toBe(false);
    expect(h.native.count("next_pending_file")).toBe(0);
  });
});
