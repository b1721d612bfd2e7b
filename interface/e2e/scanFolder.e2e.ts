// A folder of generated scans read and filed by the console engine over the real native side.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, beforeAll, expect, it } from "vitest";
import { selectCopies, selectView } from "../src/engine/scanEngine";
import type { ScanCopy } from "../src/rules/scanCopy";
import { age, KnownSheetsService, sheetTemplate, startRig, until, writeSheets } from "./consoleRig";

type Rig = Awaited<ReturnType<typeof startRig>>;
let rig: Rig;

const A = ["202311", "450731", "072918", "905164", "384027", "640295"];
const B = ["111111", "222222", "333333", "444444", "555555", "666666"];
const DUP = ["987654", "123456", "000000", "999999", "135790", "246801"];
const SHORT = ["555000", "000555", "121212", "343434", "565656", "787878"];
const LIGHT = ["314159", "265358", "979323", "846264", "338327", "950288"];
const TURNED = ["271828", "182845", "904523", "536028", "747135", "266249"];
const fields = (values: string[]) => Object.fromEntries(values.map((v, i) => [`f${i}`, v]));

beforeAll(async () => {
  const staging = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-sheets-"));
  writeSheets(staging, [{ name: "blank.pdf", kind: "blank" }]);
  rig = await startRig({ blank: fs.readFileSync(path.join(staging, "blank.pdf")) });
  rig.service.uploaded.add(KnownSheetsService.key(fields(DUP)));
  writeSheets(rig.input, [
    { name: "01 clear.pdf", kind: "clear", values: A },
    { name: "02 clear.pdf", kind: "clear", values: B },
    { name: "03 doubtful.pdf", kind: "doubtful", values: A },
    { name: "04 duplicate.pdf", kind: "clear", values: DUP },
    { name: "05 unaligned.pdf", kind: "unaligned", values: A },
    { name: "06 short.pdf", kind: "clear", values: SHORT, pages: 1 },
  ]);
  fs.writeFileSync(path.join(rig.input, "07 not a pdf.pdf"), "Scanner log: paper jam\n");
  writeSheets(rig.input, [
    { name: "08 light.pdf", kind: "light", values: LIGHT },
    { name: "09 rotated.pdf", kind: "rotated", values: TURNED },
  ]);
  for (const f of fs.readdirSync(rig.input)) age(path.join(rig.input, f), 120);
  fs.rmSync(staging, { recursive: true, force: true });
}, 60000);

afterAll(async () => {
  await rig?.stop();
});

it("files every scan into its bucket with its record", async () => {
  const template = { ...sheetTemplate(), pages_to_mask: 1, total_sheets: 2, b_copy: null };
  rig.engine.setExamSession({
    uuid: "fmt-e2e",
    format_policy: { uuid: "pol-e2e", name: "Final", short_name: "Final 1", template, aggregation_field: "f0" },
    scanning_window: { short_name: "Winter/26" },
  });
  rig.engine.start();
  await until("nine filed copies", () => selectCopies(rig.engine.state.get()).length === 9 && fs.readdirSync(rig.input).length === 0, 90000, () => ({
    state: { ...rig.engine.state.get(), storedCopies: undefined },
    input: fs.readdirSync(rig.input),
  }));

  const s = selectView(rig.engine.state.get());
  expect([s.running, s.error, s.pauseReason]).toEqual([true, null, null]);
  expect(s.blankPath).toMatch(/blank_pages\/pol-e2e-[0-9a-f]{14}$/);
  const copies = new Map<string, ScanCopy>(selectCopies(s).map((c) => [c.fileName, c]));
  const seen = [...copies.values()].map((c) => `${c.fileName} ${c.folder}`).sort();
  expect(seen).toEqual([
    "01 clear.pdf queue",
    "02 clear.pdf queue",
    "03 doubtful.pdf pending",
    "04 duplicate.pdf pending",
    "05 unaligned.pdf rejected",
    "06 short.pdf pending",
    "07 not a pdf.pdf rejected",
    "08 light.pdf pending",
    "09 rotated.pdf queue",
  ]);
  const values = (name: string) => copies.get(name)!.result?.fields.map((f) => f.value);
  const get = (name: string) => copies.get(name)!;

  expect(values("01 clear.pdf")).toEqual(A);
  expect(values("02 clear.pdf")).toEqual(B);
  for (const name of ["01 clear.pdf", "02 clear.pdf"]) {
    expect(get(name).result!.fields.every((f) => !f.flagged && f.reader === "blankdiff")).toBe(true);
    expect(get(name).result!.blank_status).toBe("used");
  }
  expect(values("09 rotated.pdf")).toEqual(TURNED);
  // A mark too faint to trust is flagged, never read as certain.
  const light = get("08 light.pdf").result!.fields;
  expect(light[0].flagged).toBe(true);
  expect(light.slice(1).map((f) => f.value)).toEqual(LIGHT.slice(1));
  const doubtful = get("03 doubtful.pdf").result!.fields[0];
  expect(doubtful.flagged).toBe(true);
  expect(get("04 duplicate.pdf")).toMatchObject({ duplicateCount: 1, pageCountMismatch: false });
  expect(values("04 duplicate.pdf")).toEqual(DUP);
  expect(get("06 short.pdf")).toMatchObject({ duplicateCount: 0, pageCountMismatch: true });
  expect(values("06 short.pdf")).toEqual(SHORT);
  expect(get("05 unaligned.pdf")).toMatchObject({ result: null, rejectReason: "template_not_matched" });
  expect(get("07 not a pdf.pdf")).toMatchObject({ result: null, rejectReason: "unreadable", rejectDetail: "This PDF could not be read" });

  // Each item folder holds the moved PDF and a record that lists back with the sanitised segments.
  for (const c of copies.values()) {
    expect(c.dir.startsWith(path.join(rig.output, c.folder, "Winter_26", "Final_1") + "/")).toBe(true);
    expect(fs.existsSync(path.join(c.dir, `${c.itemName}.pdf`))).toBe(true);
    expect(c.scannedBy).toBe("ana");
  }
  expect(rig.queue.handed.map((h) => path.basename(path.dirname(h.dir)) + "/" + path.basename(h.dir).split("_")[0]).sort()).toEqual([
    "Final_1/01 clear",
    "Final_1/02 clear",
    "Final_1/09 rotated",
  ]);
  expect(s.session!.reads.length).toBe(9);
}, 120000);
