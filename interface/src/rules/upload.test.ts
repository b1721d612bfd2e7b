import { describe, expect, it } from "vitest";
import { drainOrder, itemLocation } from "./upload";

describe("item location", () => {
  it.each([
    ["/out/queue/W/F/s_1", { outputFolder: "/out", windowShortName: "W", formatShortName: "F", itemName: "s_1" }],
    ["/out/queue/W/F/s_1/", { outputFolder: "/out", windowShortName: "W", formatShortName: "F", itemName: "s_1" }],
    ["/queue/W/F/s", { outputFolder: "/", windowShortName: "W", formatShortName: "F", itemName: "s" }],
    ["C:\\out\\queue\\W\\F\\s", { outputFolder: "C:\\out", windowShortName: "W", formatShortName: "F", itemName: "s" }],
  ])("%s", (dir, location) => expect(itemLocation(dir)).toEqual(location));
});

describe("drain order", () => {
  it("takes own, unowned and unparsable items, oldest scan first, and leaves records that did not open", () => {
    const item = (stem: string, record: object | string | null) => ({ stem, json: typeof record === "object" && record !== null ? JSON.stringify(record) : record });
    const items = [
      item("b", { scanned_by: "ann", scanned_at: "2026-12-14T05:00:00Z" }),
      item("c", { scanned_by: "bob", scanned_at: "2026-12-14T01:00:00Z" }),
      item("a", { scanned_at: "2026-12-14T04:00:00Z" }),
      item("x", "{"),
      item("n", "null"),
      item("sealed", null),
    ];
    expect(drainOrder(items, "ann").map((i) => i.stem)).toEqual(["x", "n", "a", "b"]);
  });
});
