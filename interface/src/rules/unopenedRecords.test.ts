import { describe, expect, it } from "vitest";
import type { RecordFault } from "../native/scanning";
import type { ScanCopy } from "./scanCopy";
import { unopenedNotice, withoutItems, type UnopenedItem } from "./unopenedRecords";

const unopened = (fault: RecordFault, i = 1): UnopenedItem => ({
  itemName: `scan_${i}_2026-12-14T03_00_00_000Z`,
  dir: `/out/queue/W/F/scan_${i}`,
  folder: "queue",
  fileName: `scan_${i}.pdf`,
  error: "why",
  fault,
});

describe("records that do not open", () => {
  const passphrase =
    "No record in this output folder opens with this computer's passphrase, so they were most likely written with another " +
    "SCAN_JSON_ENCRYPTION_SECRET. Set the one they were written with, then start the program again. Nothing was moved or uploaded.";
  it.each([
    [[], 5, null],
    [
      [unopened("passphrase", 1), unopened("passphrase", 2)],
      0,
      { title: "2 copies can't be shown — their records can't be read", text: passphrase },
    ],
    [
      [unopened("passphrase")],
      4,
      {
        title: "1 copy can't be shown — its record can't be read",
        text: "scan_1.pdf: its record is damaged, or was written with another SCAN_JSON_ENCRYPTION_SECRET. It stays in the output folder and is neither reviewed nor uploaded until its record can be read.",
      },
    ],
    [
      [unopened("missing", 1), unopened("missing", 2)],
      0,
      {
        title: "2 copies can't be shown — their records can't be read",
        text: "scan_1.pdf, scan_2.pdf: their record files are missing. They stay in the output folder and are neither reviewed nor uploaded until their records can be read.",
      },
    ],
    [
      [1, 2, 3, 4, 5].map((i) => unopened(i === 1 ? "missing" : "unreadable", i)),
      2,
      {
        title: "5 copies can't be shown — their records can't be read",
        text: "scan_1.pdf, scan_2.pdf, scan_3.pdf and 2 more: their record files are damaged or can't be read. They stay in the output folder and are neither reviewed nor uploaded until their records can be read.",
      },
    ],
  ])("%#", (items, opened, notice) => expect(unopenedNotice(items, opened)).toEqual(notice));
});

describe("a listing with items filed since laid over it", () => {
  it("drops the items of those names and no longer counts the copies among the opened records", () => {
    const copy = (stem: string) => ({ itemName: stem }) as ScanCopy;
    const listing = { copies: [copy("a"), copy("b")], unopened: [unopened("passphrase", 3)], opened: 7 };
    const left = withoutItems(listing, new Set(["a", unopened("passphrase", 3).itemName, "not-listed"]));
    expect(left.copies.map((c) => c.itemName)).toEqual(["b"]);
    expect(left.unopened).toEqual([]);
    expect(left.opened).toBe(6);
  });
});
