import { afterEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "../native";
import { blankPageKey } from "../rules/blankPage";
import { selectCopies, selectFolderEmpty } from "./scanEngine";
import { flush } from "./testing/fakeNative";
import { answer, decoded, examSession, INPUT, mountEngine, readThrough, TEMPLATE, type Harness } from "./testing/harness";

afterEach(() => {
  setBridge(null);
  vi.useRealTimers();
});

const record = (o: Record<string, unknown>) =>
  JSON.stringify({ scanning_window_format: "fmt-1", scanned_at: "2026-12-14T02:00:00.000Z", scanned_by: "ana", result: null, ...o });
const item = (stem: string, o: Record<string, unknown> = {}) => ({ stem, dir: `/out/b/W1/F1/${stem}`, json: record(o) });

describe("folder watch and poll", () => {
  it("watches the expanded folders, counts on input events and lists on output events", async () => {
    const h = await mountEngine();
    expect(h.native.log.find((c) => c.cmd === "watch_scan_folders")!.args).toEqual({ inputFolder: INPUT, outputFolder: "/out" });
    const counts = h.native.count("count_input_pdfs");
    const lists = h.native.count("list_folder_items");
    h.native.emit("scan-folders-changed", { input: true, output: false });
    await flush();
    expect([h.native.count("count_input_pdfs") - counts, h.native.count("list_folder_items") - lists]).toEqual([1, 0]);
    h.native.emit("scan-folders-changed", { input: false, output: true });
    await flush();
    expect(h.native.count("list_folder_items") - lists).toBe(3); // "completed" was listed less than 10 s ago
  });

  it("polls watched folders only on every fifteenth tick, unwatched ones on every tick", async () => {
    for (const watch of [{ input: true, output: true }, { input: false, output: false }]) {
      const h = await mountEngine({ watch });
      const before = h.native.count("count_input_pdfs");
      const lists = h.native.count("list_folder_items");
      await vi.advanceTimersByTimeAsync(2000 * 14);
      expect(h.native.count("count_input_pdfs") - before).toBe(watch.input ? 0 : 14);
      expect(h.native.count("list_folder_items") > lists).toBe(!watch.output);
      const listed = h.native.count("list_folder_items");
      await vi.advanceTimersByTimeAsync(2000);
      expect(h.native.count("count_input_pdfs") - before).toBe(watch.input ? 1 : 15);
      expect(h.native.count("list_folder_items")).toBeGreaterThan(listed);
      h.engine.dispose();
      setBridge(null);
    }
  });

  it("learns with each count what the watch folder holds that will not be read", async () => {
    const h = await mountEngine();
    const strays = { count: 1, pdf_named: 0, groups: [{ reason: "not_pdf", count: 1, names: ["scan.tif"] }] };
    h.native.answer("stray_input_files", (a) => (a.inputFolder === INPUT ? strays : null));
    h.native.emit("scan-folders-changed", { input: true, output: false });
    await flush();
    expect(h.state().strays).toEqual(strays);
    h.native.answer("count_input_pdfs", () => Promise.reject("cannot read watch folder: No such file or directory"));
    h.native.emit("scan-folders-changed", { input: true, output: false });
    await flush();
    expect([h.state().folderReachable, h.state().strays]).toEqual([false, null]);
  });

  it("a torn-down set-up neither sends its watch nor keeps its listener", async () => {
    const h = await mountEngine();
    h.native.answer("path.home_dir", null);
    await h.engine.setFolders("~/in2", "/out");
    h.engine.dispose();
    const home = await h.native.take("path.home_dir");
    const watches = h.native.count("watch_scan_folders");
    home.resolve("/home/ana");
    h.native.answer("path.home_dir", () => "/home/ana");
    await flush();
    expect(h.native.count("watch_scan_folders")).toBe(watches);
    expect(h.native.listenerCount("scan-folders-changed")).toBe(0);
    expect(h.native.names([]).at(-1)).not.toBe("watch_scan_folders");
  });

  it("starts scanning by itself only when the count grows in the same folder and nothing is in the way", async () => {
    const cases = [
      { name: "growth", enabled: true, counts: [0, 1], starts: true },
      { name: "first count", enabled: true, counts: [2], starts: false },
      { name: "same count", enabled: true, counts: [1, 1], starts: false },
      { name: "disabled", enabled: false, counts: [0, 1], starts: false },
    ];
    for (const c of cases) {
      const h = await mountEngine();
      h.native.answer("count_input_pdfs", () => 0);
      h.engine.setEnabled(c.enabled);
      h.engine.setUsername("bob"); // forgets the count taken at mount
      for (const n of c.counts) {
        h.native.answer("count_input_pdfs", () => n);
        h.native.emit("scan-folders-changed", { input: true, output: false });
        await flush();
      }
      expect([c.name, h.state().running]).toEqual([c.name, c.starts]);
      h.engine.dispose();
    }
  });
});

describe("the in-folder count", () => {
  // Counts run side by side (the tick, folder events, the run loop); each call is held until the
  // test answers it, so the order in which they end is the test's to choose.
  const heldCounts = async (h: Harness) => {
    await flush();
    return h.native.pending().filter((c) => c.cmd === "count_input_pdfs");
  };

  it("an older count that ends after a newer one does not put back its number", async () => {
    const h = await mountEngine();
    h.native.answer("count_input_pdfs", null);
    h.native.emit("scan-folders-changed", { input: true, output: false });
    h.native.emit("scan-folders-changed", { input: true, output: false });
    const [older, newer] = await heldCounts(h);
    newer!.resolve(0);
    await flush();
    older!.resolve(2);
    await flush();
    expect(h.state().inFolder).toBe(0);
  });

  it("the run loop's count of the folder it found empty is shown, and a count begun before it is dropped", async () => {
    const h = await mountEngine();
    h.engine.start();
    await flush();
    await readThrough(h, `${INPUT}/a.pdf`);
    h.native.answer("count_input_pdfs", null);
    // The watch counts while the last PDF is still there; the loop then finds the folder empty.
    h.native.emit("scan-folders-changed", { input: true, output: false });
    await answer(h, "next_pending_file", null);
    const [watchCount, loopCount] = await heldCounts(h);
    loopCount!.resolve(0);
    await flush();
    watchCount!.resolve(1);
    await flush();
    expect(h.state().inFolder).toBe(0);
    expect(selectFolderEmpty(h.state())).toBe(true);
  });
});

describe("the list of copies", () => {
  it("shows this session's and this user's copies, newest first, and sets apart records that do not open", async () => {
    const sealed = { stem: "s_2026-12-14T01_00_00_000Z", dir: "/out/completed/W1/F1/s", json: null, record_error: "failed to decrypt", record_fault: "passphrase" as const };
    const h = await mountEngine({
      buckets: {
        pending: [item("p1", { scanned_at: "2026-12-14T02:00:01.000Z" }), { stem: "bad", dir: "/x", json: "{not json" }],
        queue: [
          item("q1", { scanned_at: "2026-12-14T02:00:03.000Z" }),
          item("q2", { scanned_at: "2026-12-14T02:00:02.000Z", error: "presigned PUT stalled" }),
          item("other-format", { scanning_window_format: "fmt-9" }),
          item("other-user", { scanned_by: "bob" }),
          item("no-owner", { scanned_by: "", scanned_at: "2026-12-14T01:00:00.000Z" }),
        ],
        rejected: [item("r1", { scanned_at: "2026-12-14T02:00:00.500Z", page_count_mismatch: true })],
        completed: [item("c1", { scanned_at: "2026-12-14T02:00:04.000Z" }), sealed],
      },
    });
    const copies = selectCopies(h.state());
    expect(copies.map((c) => [c.itemName, c.status])).toEqual([
      ["c1", "uploaded"],
      ["q1", "queued"],
      ["q2", "failed"],
      ["p1", "review"],
      ["r1", "rejected"],
      ["no-owner", "queued"],
    ]);
    expect(copies.find((c) => c.itemName === "r1")!.rejectReason).toBe("too_few_pages");
    expect(h.state().copiesLoaded).toBe(true);
    expect(h.state().unopened.map((u) => [u.fileName, u.folder, u.fault, u.error])).toEqual([
      ["bad.pdf", "pending", "unreadable", "the record is not a JSON object"],
      ["s.pdf", "completed", "passphrase", "failed to decrypt"],
    ]);
    expect(h.state().openedRecords).toBe(8);
  });

  it("lists the completed bucket at most every ten seconds unless forced", async () => {
    const h = await mountEngine();
    const completed = () => h.native.log.filter((c) => c.cmd === "list_folder_items" && c.args.folder === "completed").length;
    const first = completed();
    await h.engine.refreshCopies();
    expect(completed()).toBe(first);
    await vi.advanceTimersByTimeAsync(10001);
    await h.engine.refreshCopies();
    expect(completed()).toBe(first + 1);
    await h.engine.refreshCopies(true);
    expect(completed()).toBe(first + 2);
  });

  it("runs one listing at a time and applies only a listing that started after the last change", async () => {
    const h = await mountEngine();
    h.native.answer("list_folder_items", null);
    const slow = h.engine.refreshCopies();
    await flush();
    const firstRound = h.native.pending().filter((c) => c.cmd === "list_folder_items");
    const second = h.engine.refreshCopies();
    h.engine.refreshCopies();
    await flush();
    expect(h.native.pending().filter((c) => c.cmd === "list_folder_items").length).toBe(firstRound.length);
    // The session changes while the first listing is out; its answer must not land in the new session.
    h.engine.setExamSession(examSession("fmt-2"));
    for (const c of firstRound) c.resolve(c.args.folder === "queue" ? [item("old")] : []);
    await slow;
    expect(h.state().storedCopies).toEqual([]);
    const secondRound = h.native.pending().filter((c) => c.cmd === "list_folder_items");
    for (const c of secondRound) c.resolve(c.args.folder === "queue" ? [item("new", { scanning_window_format: "fmt-2" })] : []);
    await second;
    await flush();
    for (const c of h.native.pending().filter((c) => c.cmd === "list_folder_items")) c.resolve([]);
    await flush();
    expect(h.state().storedCopies.map((c) => c.itemName)).toEqual(["new"]);
  });

  it("lays the live upload state over queue copies and refreshes when an upload ends", async () => {
    const onChanged = vi.fn();
    const h = await mountEngine({ buckets: { queue: [item("q1")] }, onUploadedSheetsChanged: onChanged });
    h.uploads.report({ itemName: "q1", percent: 45, status: "uploading" });
    expect(selectCopies(h.state())[0]).toMatchObject({ status: "uploading", uploadPercent: 45 });
    h.buckets.queue = [];
    h.buckets.completed = [item("q1")];
    h.uploads.report({ itemName: "q1", percent: 100, status: "done" });
    await flush();
    expect(selectCopies(h.state())[0]).toMatchObject({ itemName: "q1", status: "uploaded" });
    expect(h.state().uploadProgress.size).toBe(0);
    await vi.advanceTimersByTimeAsync(1499);
    expect(onChanged).not.toHaveBeenCalled();
    await vi.advanceTimersByTimeAsync(1);
    expect(onChanged).toHaveBeenCalledOnce();
    h.engine.setOnline(false);
    h.buckets.queue = [item("q2")];
    await h.engine.refreshCopies();
    expect(selectCopies(h.state()).find((c) => c.itemName === "q2")!.status).toBe("held");
  });

  it("a listing that finds the same records changes nothing in view; a changed record is the only new copy", async () => {
    const h = await mountEngine({ buckets: { queue: [item("q1"), item("q2")], pending: [item("p1")] } });
    const shown = h.engine.state.get();
    await h.engine.refreshCopies(true);
    expect(h.engine.state.get()).toBe(shown);
    h.buckets.queue = [item("q1"), item("q2", { error: "timed out" })];
    await h.engine.refreshCopies(true);
    const [before, after] = [shown.storedCopies, h.engine.state.get().storedCopies];
    expect(after.map((c) => [c.itemName, c === before.find((b) => b.itemName === c.itemName)])).toEqual([
      ["p1", true],
      ["q1", true],
      ["q2", false],
    ]);
  });

  it("an upload's percent is laid over its copy at most every half second; a change of status at once", async () => {
    const h = await mountEngine({ buckets: { queue: [item("q1"), item("q2")] } });
    const percent = () => selectCopies(h.engine.state.get()).map((c) => [c.status, c.uploadPercent]);
    h.uploads.report({ itemName: "q1", percent: 10, status: "uploading" });
    h.uploads.report({ itemName: "q2", percent: 5, status: "uploading" });
    const shown = h.engine.state.get();
    h.uploads.report({ itemName: "q1", percent: 20, status: "uploading" });
    expect(h.engine.state.get()).toBe(shown);
    await vi.advanceTimersByTimeAsync(500);
    h.uploads.report({ itemName: "q1", percent: 30, status: "uploading" });
    expect(percent()).toEqual([["uploading", 30], ["uploading", 5]]);
    h.uploads.report({ itemName: "q2", percent: 0, status: "failed", error: "refused" });
    expect(percent()).toEqual([["uploading", 30], ["failed", 0]]);
  });

  it("a copy that left the queue for \"completed\" since the last listing of it stays in view", async () => {
    const h = await mountEngine({ buckets: { queue: [item("q1")] } });
    expect(selectCopies(h.state()).map((c) => c.itemName)).toEqual(["q1"]);
    h.buckets.queue = [];
    h.buckets.completed = [item("q1")];
    await h.engine.refreshCopies();
    expect(selectCopies(h.state())).toMatchObject([{ itemName: "q1", status: "uploaded" }]);
  });

  it("Retry drains the queue only while online", async () => {
    const h = await mountEngine();
    const before = h.uploads.drains.length;
    h.engine.setOnline(false);
    h.engine.retryUploads();
    await flush();
    expect(h.uploads.drains.length).toBe(before);
    h.engine.setOnline(true);
    await flush();
    h.engine.retryUploads();
    await flush();
    expect(h.uploads.drains.length).toBe(before + 2);
  });

  it("drains the upload queue now and every thirty seconds while online", async () => {
    const h = await mountEngine({ session: { ...examSession(), scanning_window: { short_name: "" } } });
    expect(h.uploads.drains).toEqual([{ outputFolder: "/out", windowShortName: "", formatShortName: "F1", username: "ana" }]);
    await vi.advanceTimersByTimeAsync(30000);
    expect(h.uploads.drains.length).toBe(2);
    h.engine.setOnline(false);
    await vi.advanceTimersByTimeAsync(60000);
    expect(h.uploads.drains.length).toBe(2);
    h.engine.setOnline(true);
    await flush();
    expect(h.uploads.drains.length).toBe(3);
  });
});

describe("the list after a filing", () => {
  const FILED = `/out/queue/W1/F1/a_2026-12-14T03_00_00_000Z`;
  const lists = (h: Harness) => h.native.count("list_folder_items");
  const fileOne = async (h: Harness) => {
    h.engine.start();
    await flush();
    await readThrough(h, `${INPUT}/a.pdf`);
  };

  it("a filing's reply puts its item on the list without listing the buckets", async () => {
    const h = await mountEngine();
    const before = lists(h);
    await fileOne(h);
    expect(lists(h)).toBe(before);
    expect(selectCopies(h.state()).map((c) => [c.itemName, c.status, c.dir])).toEqual([["a_2026-12-14T03_00_00_000Z", "queued", FILED]]);
  });

  it.each([
    { name: "the filing's own changes", paths: [FILED, `${FILED}/a_2026-12-14T03_00_00_000Z.bkl`], lists: false },
    { name: "nothing named (only folders being filed)", paths: [], lists: false },
    { name: "an item from elsewhere", paths: [FILED, "/out/queue/W1/F1/b_x"], lists: true },
    { name: "changes too many to name", paths: undefined, lists: true },
  ])("an output-folder event of $name lists the buckets: $lists", async ({ paths, lists: listed }) => {
    const h = await mountEngine();
    await fileOne(h);
    const before = lists(h);
    h.native.emit("scan-folders-changed", { input: false, output: true, ...(paths && { output_paths: paths }) });
    await flush();
    expect(lists(h) > before).toBe(listed);
  });

  it("the fifteenth tick lists the buckets in full", async () => {
    const h = await mountEngine();
    await fileOne(h);
    const before = lists(h);
    await vi.advanceTimersByTimeAsync(2000 * 14);
    expect(lists(h)).toBe(before);
    await vi.advanceTimersByTimeAsync(2000);
    expect(lists(h)).toBeGreaterThan(before);
  });

  it("a listing begun before a filing's reply keeps the filed item; one begun after it has the last word", async () => {
    const h = await mountEngine();
    h.native.answer("list_folder_items", null);
    const older = h.engine.refreshCopies(true);
    await flush();
    const held = h.native.pending().filter((c) => c.cmd === "list_folder_items");
    await fileOne(h);
    for (const c of held) c.resolve([]);
    await older;
    await flush();
    expect(selectCopies(h.state()).map((c) => [c.itemName, c.status])).toEqual([["a_2026-12-14T03_00_00_000Z", "queued"]]);
    // Uploaded since: the next listing finds it in "completed" only.
    const newer = h.engine.refreshCopies(true);
    await flush();
    for (const c of h.native.pending().filter((c) => c.cmd === "list_folder_items"))
      c.resolve(c.args.folder === "completed" ? [{ ...item("a_2026-12-14T03_00_00_000Z"), dir: "/out/completed/W1/F1/a" }] : []);
    await newer;
    expect(selectCopies(h.state()).map((c) => [c.itemName, c.status])).toEqual([["a_2026-12-14T03_00_00_000Z", "uploaded"]]);
  });
});

describe("the blank page", () => {
  const PNG = new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a]);
  const key = blankPageKey("pol-fmt-1", TEMPLATE)!;

  it("uses a cached blank without downloading it", async () => {
    const h = await mountEngine();
    expect(h.native.log.find((c) => c.cmd === "cached_blank_page")!.args).toEqual({ uuid: key });
    expect(h.service.blankGets).toEqual([]);
    expect(h.state().blankPath).toBe("/cache/blank_pages/b");
  });

  it.each([
    { name: "a picture is stored", body: PNG, stored: true },
    { name: "an empty body is not", body: new Uint8Array(), stored: false },
    { name: "an error page is not", body: new TextEncoder().encode("<html>502</html>"), stored: false },
    { name: "no blank page (404) is not", body: null, stored: false },
  ])("on a miss $name", async ({ body, stored }) => {
    vi.useFakeTimers();
    const h = await mountEngine({ session: null });
    h.native.answer("cached_blank_page", () => null).answer("store_blank_page", (a) => `/cache/blank_pages/${a.uuid}`);
    h.service.blankBody = async () => body;
    h.engine.setExamSession(examSession());
    await flush();
    expect(h.service.blankGets).toEqual(["pol-fmt-1"]);
    const store = h.native.log.filter((c) => c.cmd === "store_blank_page");
    expect(store.map((c) => c.args)).toEqual(stored ? [{ uuid: key, base64Bytes: "iVBORw0K" }] : []);
    expect(h.state().blankPath).toBe(stored ? `/cache/blank_pages/${key}` : null);
  });

  it("a failed download leaves reading without a blank, says so, and is tried again at the next start", async () => {
    const h = await mountEngine({ session: null });
    h.native.answer("cached_blank_page", () => null).answer("store_blank_page", (a) => `/cache/blank_pages/${a.uuid}`);
    h.service.blankBody = async () => Promise.reject("Request timed out");
    h.engine.setExamSession(examSession());
    await flush();
    expect(h.state()).toMatchObject({ blankPath: null, blankPageFailed: true });
    h.service.blankBody = async () => PNG;
    h.engine.start();
    await flush();
    expect(h.service.blankGets).toEqual(["pol-fmt-1", "pol-fmt-1"]);
    expect(h.state()).toMatchObject({ blankPath: `/cache/blank_pages/${key}`, blankPageFailed: false });
    // A load that succeeded is not repeated.
    h.engine.retryBlankPage();
    await flush();
    expect(h.service.blankGets).toHaveLength(2);
  });

  it("names the blank by the template too, so an edited template gets a fresh one", () => {
    expect(blankPageKey("pol-1", TEMPLATE)).toBe(blankPageKey("pol-1", JSON.parse(JSON.stringify(TEMPLATE))));
    expect(blankPageKey("pol-1", { ...TEMPLATE, fields: [] })).not.toBe(blankPageKey("pol-1", TEMPLATE));
    expect(blankPageKey("pol-1", TEMPLATE)).toMatch(/^pol-1-[0-9a-f]{14}$/);
  });

  it("the first reading waits for a blank-page load under way, and a late answer for another policy is dropped", async () => {
    const h = await mountEngine({ session: null });
    h.native.answer("cached_blank_page", null);
    h.engine.setExamSession(examSession("fmt-1"));
    const first = await h.native.take("cached_blank_page");
    h.engine.setExamSession(examSession("fmt-2"));
    await flush();
    const second = h.native.pending().filter((c) => c.cmd === "cached_blank_page").at(-1)!;
    expect(second.args.uuid).toBe(blankPageKey("pol-fmt-2", TEMPLATE));
    first.resolve("/cache/old");
    await flush();
    expect(h.state().blankPath).toBe(null);
    h.engine.start();
    await answer(h, "next_pending_file", `${INPUT}/a.pdf`);
    expect(h.native.count("scan_extract")).toBe(0);
    second.resolve("/cache/new");
    await answer(h, "scan_extract", null);
    await answer(h, "scan_align", {});
    expect((await h.native.take("scan_decode")).args.blankPath).toBe("/cache/new");
  });
});

describe("review operations", () => {
  const copyIn = async (o: Record<string, unknown>) => {
    const h = await mountEngine({ buckets: { pending: [item("p1", { result: decoded(true), ...o })] } });
    return { h, copy: selectCopies(h.state())[0]! };
  };

  it("accept writes the edited values, clears a refusal, moves to the queue and hands over", async () => {
    const { h, copy } = await copyIn({ server_rejection: "roll_number: taken", duplicate_count: 1 });
    const accepting = h.engine.acceptCopy(copy, { roll: "999" });
    const read = await answer(h, "read_json", record({ result: decoded(true), server_rejection: "roll_number: taken", duplicate_count: 1 }));
    expect(read.args).toEqual({ path: "/out/b/W1/F1/p1/p1.bkl" });
    const write = await answer(h, "write_json", null);
    const written = JSON.parse(write.args.json as string);
    expect(written.result.fields[0]).toMatchObject({ value: "999", computed_value: "123" });
    expect(written.corrected_fields).toEqual(["roll"]);
    expect(written.duplicate_count).toBe(1);
    await answer(h, "write_json_field", null, (a) => expect(a).toEqual({ path: "/out/b/W1/F1/p1/p1.bkl", key: "server_rejection", value: "" }));
    await answer(h, "move_pending_item", { dest_dir: "/out/queue/W1/F1/p1" }, (a) =>
      expect(a).toEqual({ outputFolder: "/out", stem: "p1", decision: "accept", windowShortName: "W1", formatShortName: "F1" }),
    );
    await accepting;
    expect(h.uploads.handed).toEqual(["/out/queue/W1/F1/p1"]);
  });

  it("accepting a copy whose late duplicate check found matches settles the check, so its upload does not send it back", async () => {
    const { h, copy } = await copyIn({ result: decoded(), duplicate_count: "2", duplicates_unchecked: true });
    const accepting = h.engine.acceptCopy(copy);
    await answer(h, "write_json_field", null, (a) => expect(a).toEqual({ path: "/out/b/W1/F1/p1/p1.bkl", key: "duplicates_unchecked", value: "" }));
    await answer(h, "move_pending_item", { dest_dir: "/out/queue/W1/F1/p1" });
    await accepting;
    expect(h.uploads.handed).toEqual(["/out/queue/W1/F1/p1"]);
  });

  it("accept without values or refusal only moves; reject moves to rejected; failures reach the caller", async () => {
    const { h, copy } = await copyIn({});
    const accepting = h.engine.acceptCopy(copy);
    await answer(h, "move_pending_item", { dest_dir: "/out/queue/W1/F1/p1" });
    await accepting;
    expect(h.native.count("read_json") + h.native.count("write_json_field")).toBe(0);
    const rejecting = h.engine.rejectCopy(copy);
    const move = await h.native.take("move_pending_item");
    expect(move.args.decision).toBe("reject");
    move.reject("failed to create rejected folder: Permission denied");
    await expect(rejecting).rejects.toBe("failed to create rejected folder: Permission denied");
  });

  it("reading again replaces the stored result and takes the masking again, releasing a copy held for it", async () => {
    const held = { mask_config: { pages_to_mask: 1, total_sheets: 2, b_copy: { pages_to_mask: 0.3, mask_position: "Top", pages_per_b_copy: 2 } }, mask_problem: "the B-copy band position is \"Top\", not \"top\" or \"bottom\"" };
    const { h, copy } = await copyIn({ duplicate_count: 3, corrected_fields: ["roll"], ...held });
    expect(copy.maskProblem).toBe(held.mask_problem);
    const rereading = h.engine.rereadCopy(copy);
    await answer(h, "scan_extract", null, (a) => expect(a).toEqual({ pdfPath: "/out/b/W1/F1/p1/p1.pdf" }));
    await answer(h, "scan_align", {});
    await answer(h, "scan_decode", decoded(false, "777"));
    await answer(h, "read_json", record({ result: decoded(true), duplicate_count: 3, ...held }));
    const write = await answer(h, "write_json", null);
    const rewritten = JSON.parse(write.args.json as string);
    expect(rewritten).toMatchObject({ result: decoded(false, "777"), duplicate_count: 3, mask_config: { pages_to_mask: 1, total_sheets: 2, b_copy: null } });
    expect(rewritten).not.toHaveProperty("corrected_fields");
    expect(rewritten).not.toHaveProperty("mask_problem");
    await expect(rereading).resolves.toEqual(decoded(false, "777"));
  });
});
