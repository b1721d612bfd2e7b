import { describe, expect, it } from "vitest";
import { contentDisposition, drainOrder, itemLocation, refusalText } from "./upload";

describe("refusal text", () => {
  it.each([
    [{ error: "Window closed." }, "Window closed."],
    [{ error: { roll_number: ["Already used."] } }, "roll_number: Already used."],
    [{ error: { non_field_errors: ["Duplicate sheet."] } }, "Duplicate sheet."],
    [{ error: { roll_number: ["A."], question_paper_id: "B." } }, "roll_number: A.; question_paper_id: B."],
    [{ error: { parsed_data: { fields: ["Bad."] }, x: { non_field_errors: ["C."] } } }, "parsed_data.fields: Bad.; x: C."],
    [{ error: { a: [1, null, "D."], b: 5 } }, "a: D."],
    [{ error: {} }, "The server refused it (status 409)."],
    [{ error: "" }, "The server refused it (status 409)."],
    [{}, "The server refused it (status 409)."],
    ["", "The server refused it (status 409)."],
    [["x"], "The server refused it (status 409)."],
  ])("%j -> %s", (body, text) => expect(refusalText(409, body)).toBe(text));
});

describe("content disposition", () => {
  it.each([
    ["scan_1.pdf", `inline; filename="scan_1.pdf"; filename*=UTF-8''scan_1.pdf`],
    ['a"b\\c.pdf', `inline; filename="a_b_c.pdf"; filename*=UTF-8''a%22b%5Cc.pdf`],
    ["é.pdf", `inline; filename="_.pdf"; filename*=UTF-8''%C3%A9.pdf`],
    ["e\u0301.pdf", `inline; filename="_.pdf"; filename*=UTF-8''e%CC%81.pdf`],
    ["\ufb01le.pdf", `inline; filename="file.pdf"; filename*=UTF-8''%EF%AC%81le.pdf`],
    ["答案.pdf", `inline; filename="__.pdf"; filename*=UTF-8''%E7%AD%94%E6%A1%88.pdf`],
    ["😀.pdf", `inline; filename="_.pdf"; filename*=UTF-8''%F0%9F%98%80.pdf`],
    ["x'()*!~.pdf", `inline; filename="x'()*!~.pdf"; filename*=UTF-8''x%27%28%29%2A%21~.pdf`],
  ])("%s", (name, header) => expect(contentDisposition(name)).toBe(header));
});

describe("item location", () => {
  it.each([
    ["/out/queue/W/F/s_1", { outputFolder: "/out", windowShortName: "W", formatShortName: "F", stem: "s_1" }],
    ["/out/queue/W/F/s_1/", { outputFolder: "/out", windowShortName: "W", formatShortName: "F", stem: "s_1" }],
    ["/queue/W/F/s", { outputFolder: "/", windowShortName: "W", formatShortName: "F", stem: "s" }],
    ["C:\\out\\queue\\W\\F\\s", { outputFolder: "C:\\out", windowShortName: "W", formatShortName: "F", stem: "s" }],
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
