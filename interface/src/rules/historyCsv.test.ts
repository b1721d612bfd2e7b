import { describe, expect, it } from "vitest";
import { csvCell, csvSavePath, csvTime, exportFileName, exportHistoryCsv } from "./historyCsv";
import { copy, TEMPLATE } from "./testing/copies";
import { grid, policyTemplate } from "./testing/templates";

const local = (...p: [number, number, number, number, number, number]) => new Date(...p).toISOString();

describe("CSV cells", () => {
  it.each([
    ["=SUM(A1)", "'=SUM(A1)"],
    ["+1", "'+1"],
    ["-12", "'-12"],
    ["@cmd", "'@cmd"],
    ["\tx", "'\tx"],
    ["\rx", "\"'\rx\""],
    ["a,b", '"a,b"'],
    ['say "hi"', '"say ""hi"""'],
    ['=HYPERLINK("x")', '"\'=HYPERLINK(""x"")"'],
    ["line\nbreak", '"line\nbreak"'],
    ["plain", "plain"],
    [93, "93"],
    ["", ""],
    [null, ""],
  ])("%j -> %j", (value, cell) => expect(csvCell(value)).toBe(cell));
});

describe("the exported file", () => {
  it("guards the header and every text column, CRLF between lines, none after the last", () => {
    const template = policyTemplate({ fiducials: [], fields: [grid({ id: "qp", columns: 3, system_label: "question_paper_id" }), grid({ id: "=x", columns: 2 })] });
    const rows = [
      copy({ fileName: "=evil.pdf", scannedAt: local(2026, 2, 2, 7, 5, 9), values: { qp: "-12", "=x": "4,5" } }),
      copy({ fileName: "b.pdf", scannedAt: "not a time", status: "review", serverRejection: '=bad "id"', result: null }),
    ];
    const lines = exportHistoryCsv(template, rows).split("\r\n");
    expect(lines).toEqual([
      "Time,File,Question Paper ID,Field 2,Alignment %,Status,What happened",
      "2026-03-02 07:05:09,'=evil.pdf,'-12,\"4,5\",93,Queued,Read cleanly · in queue",
      ',b.pdf,,,,Needs review,"Brevana refused it: =bad ""id"""',
    ]);
    expect(exportHistoryCsv(template, rows).endsWith("\r\n")).toBe(false);
  });

  it("writes every matching copy, not only a page of them", () => {
    const many = Array.from({ length: 120 }, (_, i) => copy({ fileName: `s${i}.pdf` }));
    expect(exportHistoryCsv(TEMPLATE, many).split("\r\n")).toHaveLength(121);
  });

  it("pads the hour and leaves an invalid time empty", () => {
    expect(csvTime(local(2026, 0, 5, 3, 4, 5))).toBe("2026-01-05 03:04:05");
    expect(csvTime("")).toBe("");
  });
});

describe("file name and save path", () => {
  const day = new Date(2026, 2, 2, 23, 30);
  it.each([
    ["MATHS.1 2026", "scan-history-MATHS-1-2026-2026-03-02.csv"],
    ["a. .b", "scan-history-a-b-2026-03-02.csv"],
    ["-lead_ok-", "scan-history-lead_ok-2026-03-02.csv"],
    ["$%&", "scan-history-paper-2026-03-02.csv"],
    ["", "scan-history-paper-2026-03-02.csv"],
  ])("%j -> %s", (short, name) => expect(exportFileName(short, day)).toBe(name));

  it.each([
    ["/home/u/out.csv", "/home/u/out.csv"],
    ["/home/u/out.TXT", "/home/u/out.TXT"],
    ["/home/u/out", "/home/u/out.csv"],
    ["/home/u/out.xlsx", "/home/u/out.xlsx.csv"],
    ["/home/u.d/out", "/home/u.d/out.csv"],
  ])("%s -> %s", (chosen, path) => expect(csvSavePath(chosen)).toBe(path));
});
