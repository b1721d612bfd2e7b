import { describe, expect, it } from "vitest";
import { USER_CHANGED } from "../rules/upload";
import { NO_SHEET_DATA } from "../service/sheets";
import { flush } from "./testing/fakeNative";
import { OUT, UploadWorld, itemDir } from "./testing/uploadWorld";
import { UploadQueue } from "./uploadQueue";

function setup(duplicates: number | null = 0) {
  const world = new UploadWorld();
  let n = 0;
  const checks: [string, Record<string, string>][] = [];
  const queue = new UploadQueue({
    native: world,
    service: world,
    transfer: world.transfer,
    nonce: () => `n${++n}`,
    duplicates: async (formatUuid, fields) => (checks.push([formatUuid, fields]), duplicates),
  });
  return { world, queue, checks };
}

const drain = { outputFolder: OUT, windowShortName: "W", formatShortName: "F", username: "ann" };

describe("upload of one item", () => {
  it("masks, uploads both copies, creates the sheet and files it as completed, reporting each stage", async () => {
    const { world, queue } = setup();
    const dir = world.add("scan_1", { mask_config: { pages_to_mask: 2, total_sheets: 4, b_copy: null } });
    await queue.runQueuedUpload(dir, world.receiver);
    expect(world.log).toEqual([
      `readJson ${dir}/scan_1.bkl`,
      'mask {"pagesToMask":2,"totalSheets":4,"bCopy":null}',
      "readFile scan_1_masked.pdf",
      "requestUpload scan_1_masked.pdf",
      "transfer scan_1_masked.pdf",
      "write masked_copy_uuid=u1",
      "readFile scan_1.pdf",
      "requestUpload scan_1.pdf",
      "transfer scan_1.pdf",
      "write full_copy_uuid=u2",
      "write sheet_request_key=sheet-u2-n1",
      "createSheet sheet-u2-n1",
      "createSheetLost sheet-u2-n1",
      "write sheet_uuid=s3",
      "moveToCompleted scan_1",
    ]);
    expect(world.reports.map((r) => `${r.status} ${r.percent}`)).toEqual([
      "uploading 23", "uploading 45", "uploading 45", "uploading 68", "uploading 90", "uploading 90", "done 100",
    ]);
    expect(world.bucketOf("scan_1")).toBe("completed");
    expect([...world.sheets.values()][0]!.body).toEqual({
      full_copy: "u2", masked_copy: "u1", parsed_data: { fields: [] }, scanning_window_format: "F-UUID", scanned_at: "2026-12-14T03:00:00.000Z",
    });
  });

  it.each([
    ["nothing stored", {}, ["mask", "requestUpload", "requestUpload", "createSheet", "moveToCompleted"]],
    ["masked copy stored", { masked_copy_uuid: "m" }, ["requestUpload", "createSheet", "moveToCompleted"]],
    ["both copies stored", { masked_copy_uuid: "m", full_copy_uuid: "f" }, ["createSheet", "moveToCompleted"]],
    ["sheet stored, move failed last time", { masked_copy_uuid: "m", full_copy_uuid: "f", sheet_uuid: "s" }, ["moveToCompleted"]],
  ])("resumes after the last stored step: %s", async (_name, record, expected) => {
    const { world, queue } = setup();
    await queue.runQueuedUpload(world.add("a", record), world.receiver);
    const interesting = new Set(["mask", "requestUpload", "createSheet", "moveToCompleted"]);
    expect(world.steps().filter((s) => interesting.has(s))).toEqual(expected);
    expect(world.reports.at(-1)).toEqual({ itemName: "a", percent: 100, status: "done" });
  });

  it.each([
    ["mask", 0], ["readFile", 0], ["requestUpload", 0], ["transfer", 0], ["write", 0],
    ["readFile", 1], ["requestUpload", 1], ["transfer", 1], ["write", 1],
    ["write", 2], ["createSheet", 0], ["createSheetLost", 0], ["write", 3], ["moveToCompleted", 0],
  ] as const)("a failure at %s (call %i) and a retry give one sheet, no repeated stored step, the same request key", async (step, after) => {
    const { world, queue } = setup();
    const dir = world.add("a");
    world.failAt(step, "lost", after);
    await queue.runQueuedUpload(dir, world.receiver);
    expect(world.reports.at(-1)).toEqual({ itemName: "a", percent: 0, status: "failed", error: "lost" });
    expect(world.record("a")).toMatchObject({ error: "lost", upload_attempts: "1" });
    expect(world.bucketOf("a")).toBe("queue");
    const firstRun = world.log.length;
    const kept = { ...world.record("a") };

    await queue.runQueuedUpload(dir, world.receiver);
    expect(world.bucketOf("a")).toBe("completed");
    expect(world.sheets.size).toBe(1);
    // What the first run stored is neither sent nor written again.
    const again = world.log.slice(firstRun);
    for (const [key, file] of [["masked_copy_uuid", "a_masked.pdf"], ["full_copy_uuid", "a.pdf"]]) {
      expect(again.includes(`requestUpload ${file}`), `${file} sent again`).toBe(kept[key!] === undefined);
      expect(again.some((l) => l.startsWith(`write ${key}=`))).toBe(kept[key!] === undefined);
    }
    expect(new Set(world.sentKeys).size).toBe(1);
    expect(world.record("a")).toMatchObject({ error: "lost", upload_attempts: "1" });
  });

  it.each([
    ["a duplicate found sends it to review", true, 2, "pending", { duplicate_count: "2", duplicates_unchecked: true }, "returned"],
    ["no duplicate: uploaded, the check settled", true, 0, "completed", { duplicates_unchecked: "" }, "done"],
    ["no answer again: uploaded as at filing, still unchecked", true, null, "completed", { duplicates_unchecked: true }, "done"],
    ["a copy checked at filing is not checked again", false, 5, "completed", {}, "done"],
  ] as const)("a copy filed without a duplicate check: %s", async (_name, unchecked, found, bucket, recordAfter, status) => {
    const { world, queue, checks } = setup(found);
    const fields = { fields: [{ field_id: "roll", value: "042" }] };
    const dir = world.add("a", { result: fields, ...(unchecked ? { duplicates_unchecked: true } : {}) });
    await queue.runQueuedUpload(dir, world.receiver);
    expect(checks).toEqual(unchecked ? [["F-UUID", { roll: "042" }]] : []);
    expect(world.bucketOf("a")).toBe(bucket);
    expect(world.record("a")).toMatchObject(recordAfter);
    expect(world.reports.at(-1)!.status).toBe(status);
    if (status === "returned") expect(world.steps()).not.toContain("requestUpload");
  });

  it("a copy uploaded after its sheet request key was stored sends that key again", async () => {
    const { world, queue } = setup();
    const dir = world.add("a", { masked_copy_uuid: "m", full_copy_uuid: "f", sheet_request_key: "sheet-f-old" });
    await queue.runQueuedUpload(dir, world.receiver);
    expect(world.sentKeys).toEqual(["sheet-f-old"]);
  });

  it.each([
    [{ error: undefined, upload_attempts: undefined }, "1"],
    [{ error: "before", upload_attempts: undefined }, "2"],
    [{ error: "before", upload_attempts: "2" }, "3"],
    [{ error: "before", upload_attempts: "x" }, "2"],
  ])("a sheet creation without data stays queued with the error and one more attempt (%j)", async (record, attempts) => {
    const { world, queue } = setup();
    world.failAt("createSheet", NO_SHEET_DATA);
    const rec = Object.fromEntries(Object.entries(record).filter(([, v]) => v !== undefined));
    await queue.runQueuedUpload(world.add("a", { masked_copy_uuid: "m", full_copy_uuid: "f", ...rec }), world.receiver);
    expect(world.record("a")).toMatchObject({ error: NO_SHEET_DATA, upload_attempts: attempts });
    expect(world.bucketOf("a")).toBe("queue");
  });

  it("a refused sheet goes back to review with the refusal text and a fresh request key for the resend", async () => {
    const { world, queue } = setup();
    world.refusal = { status: 409, text: "roll_number: Already used." };
    const dir = world.add("a", { masked_copy_uuid: "m", full_copy_uuid: "f" });
    await queue.runQueuedUpload(dir, world.receiver);
    expect(world.bucketOf("a")).toBe("pending");
    expect(world.record("a")).toMatchObject({ server_rejection: "roll_number: Already used.", sheet_request_key: "", masked_copy_uuid: "m", full_copy_uuid: "f" });
    expect(world.reports.at(-1)).toEqual({ itemName: "a", percent: 0, status: "returned", error: "roll_number: Already used." });
  });

  it("a copy whose masking cannot be built goes back to review with the reason, and nothing is sent", async () => {
    const { world, queue } = setup();
    const dir = world.add("a", { mask_config: { pages_to_mask: 1, total_sheets: null, b_copy: { pages_to_mask: 0.3, mask_position: "Top", pages_per_b_copy: 2 } } });
    await queue.runQueuedUpload(dir, world.receiver);
    expect(world.steps()).toEqual(["readJson", "write", "moveToPending"]);
    expect(world.bucketOf("a")).toBe("pending");
    const problem = 'the B-copy band position is "Top", not "top" or "bottom"';
    expect(world.record("a")).toMatchObject({ mask_problem: problem });
    expect(world.reports.at(-1)).toEqual({ itemName: "a", percent: 0, status: "returned", error: `Masking can't be built: ${problem}` });
  });

  it("writes the failure into the record before reporting it, and the job holds its slot until then", async () => {
    const { world, queue } = setup();
    const dir = world.add("a", { masked_copy_uuid: "m", full_copy_uuid: "f", sheet_uuid: "s" });
    world.failAt("moveToCompleted", "disk gone");
    world.hold("write");
    const done = queue.runQueuedUpload(dir, world.receiver);
    await flush();
    expect(world.held("write")).toBe(1);
    expect(world.reports.filter((r) => r.status === "failed")).toEqual([]);
    // A Retry meanwhile joins the running job.
    expect(queue.runQueuedUpload(dir, () => {})).toBe(done);
    world.release("write");
    await done;
    expect(world.reports.at(-1)).toMatchObject({ status: "failed", error: "disk gone" });
    expect(world.steps().filter((s) => s === "moveToCompleted")).toHaveLength(1);
  });

  it("an unreadable record fails the job with the native error", async () => {
    const { world, queue } = setup();
    await queue.runQueuedUpload(`${OUT}/queue/W/F/missing`, world.receiver);
    expect(world.reports).toEqual([{ itemName: "missing", percent: 0, status: "failed", error: `failed to read ${OUT}/queue/W/F/missing/missing.bkl` }]);
  });
});

describe("pump", () => {
  it("runs at most three items at once, oldest waiting first, and one job per item folder", async () => {
    const { world, queue } = setup();
    world.hold("mask");
    const dirs = ["a", "b", "c", "d", "e"].map((s) => world.add(s));
    const first = () => {};
    const done = dirs.map((d) => queue.runQueuedUpload(d, first));
    expect(queue.runQueuedUpload(dirs[0]!, world.receiver)).toBe(done[0]);
    expect(queue.runQueuedUpload(dirs[4]!, world.receiver)).toBe(done[4]);
    await flush();
    expect(world.held("mask")).toBe(3);
    expect(queue.counts).toEqual({ active: 3, waiting: 2 });
    world.release("mask", 1);
    await flush(200);
    expect(world.held("mask")).toBe(3);
    expect(world.log.filter((l) => l.startsWith("readJson")).map((l) => l.split("/").pop())).toEqual(["a.bkl", "b.bkl", "c.bkl", "d.bkl"]);
    world.release("mask");
    await Promise.all(done);
    expect(world.reports).toEqual([]); // the first receiver of each job was kept
    expect(dirs.map((d) => world.buckets.get(d))).toEqual(["completed", "completed", "completed", "completed", "completed"]);
    expect(world.sheets.size).toBe(5);
  });

  it("drains this user's items and unowned or unreadable ones, oldest scan first", async () => {
    const { world, queue } = setup();
    world.add("late", { scanned_by: "ann", scanned_at: "2026-12-14T05:00:00Z" });
    world.add("early", { scanned_by: "", scanned_at: "2026-12-14T04:00:00Z" });
    world.add("other", { scanned_by: "bob" });
    world.add("broken", { __broken: true });
    await queue.drainUploadQueue(drain, world.receiver);
    expect(world.log.filter((l) => l.startsWith("readJson")).map((l) => l.split("/").pop())).toEqual(["broken.bkl", "early.bkl", "late.bkl"]);
    expect(world.bucketOf("other")).toBe("queue");
  });

  it("leaves an item another station is uploading untouched and drains the rest", async () => {
    const { world, queue } = setup();
    world.add("theirs", { scanned_by: "ann", scanned_at: "2026-12-14T04:00:00Z" });
    world.add("mine", { scanned_by: "ann", scanned_at: "2026-12-14T05:00:00Z" });
    world.claimedElsewhere.add("theirs");
    await queue.drainUploadQueue(drain, world.receiver);
    expect(world.log.filter((l) => l.includes("theirs"))).toEqual([`readJson ${itemDir("theirs")}/theirs.bkl`]);
    expect(world.record("theirs")).not.toHaveProperty("error");
    expect(world.reports.filter((r) => r.itemName === "theirs")).toEqual([
      { itemName: "theirs", percent: 0, status: "claimed", error: "claimed by another station: theirs is being uploaded by the station on desk-2 (process 7)" },
    ]);
    expect([world.bucketOf("theirs"), world.bucketOf("mine")]).toEqual(["queue", "completed"]);
  });

  it("a drain whose listing fails rejects", async () => {
    const { world, queue } = setup();
    world.failAt("listQueue", "cannot list");
    await expect(queue.drainUploadQueue(drain, world.receiver)).rejects.toBe("cannot list");
  });
});

describe("user change", () => {
  it("drops waiting jobs and stops running ones before their next service call", async () => {
    const { world, queue } = setup();
    queue.setUser("ann");
    world.hold("transfer");
    const dirs = ["a", "b", "c", "d"].map((s) => world.add(s));
    const done = dirs.map((d) => queue.runQueuedUpload(d, world.receiver));
    await flush(200);
    expect(world.held("transfer")).toBe(3);
    queue.setUser("bob");
    await done[3];
    expect(world.log.some((l) => l.endsWith("/d/d.bkl"))).toBe(false);
    world.release("transfer");
    await Promise.all(done);
    // The masked copies finished their transfer; the full copies were never asked for under bob.
    expect(world.log.filter((l) => l.startsWith("requestUpload")).map((l) => l.split(" ")[1])).toEqual(["a_masked.pdf", "b_masked.pdf", "c_masked.pdf"]);
    expect(world.reports.filter((r) => r.status === "failed").map((r) => r.error)).toEqual([USER_CHANGED, USER_CHANGED, USER_CHANGED]);
    expect(world.record("a")).not.toHaveProperty("error");
    expect(world.buckets.get(itemDir("d"))).toBe("queue");
  });
});
