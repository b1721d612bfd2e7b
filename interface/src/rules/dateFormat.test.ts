import { describe, expect, it } from "vitest";
import { DATETIME_FORMATS, DATE_FORMATS, formatChoiceLabel } from "./account";
import { dateFormats, formatOptions, showCell, strftimeToDayjs } from "./dateFormat";

const at = "2026-03-02T15:04:05";

describe("chosen date formats", () => {
  it.each([
    ["%d/%m/%Y", "02/03/2026"],
    ["%B %d, %Y %H:%M", "March 02, 2026 15:04"],
    ["%d %b %Y %I:%M %p", "02 Mar 2026 03:04 PM"],
    ["%Y-%m-%d %H:%M:%S", "2026-03-02 15:04:05"],
    ["%d %B %Y, %H:%M", "02 March 2026, 15:04"],
    // Letters outside the directives are text, not the date library's tokens.
    ["Day %d at %H%%", "Day 02 at 15%"],
  ])("%s", (pattern, shown) => {
    expect(showCell("created_at", at, dateFormats({ datetime_format: pattern }))).toBe(shown);
  });

  it("reads every choice the settings offer", () => {
    for (const c of [...DATE_FORMATS, ...DATETIME_FORMATS]) expect(strftimeToDayjs(c.value), c.value).not.toBeNull();
  });

  it("falls back for a pattern it cannot read, and shows other cells as they came", () => {
    const f = dateFormats({ date_format: "%Q", datetime_format: 7 });
    expect(showCell("created_at", at, f)).toBe("02 Mar 2026 03:04 PM");
    expect(showCell("from_date", "2026-03-09", dateFormats({ date_format: "%d.%m.%Y" }))).toBe("09.03.2026");
    expect(showCell("created_at", "yesterday", f)).toBe("yesterday");
    expect(showCell("name", "2026-03-09", f)).toBe("2026-03-09");
    expect(showCell("fields", { a: 1 }, f)).toBe('{"a":1}');
  });

  it("offers a stored pattern outside the list by example, never as its raw pattern", () => {
    const now = new Date(at);
    const options = formatOptions(DATETIME_FORMATS, "%d %b %Y %I:%M %p", now, formatChoiceLabel);
    expect(options[0]).toEqual({ value: "%d %b %Y %I:%M %p", label: "Current (02 Mar 2026 03:04 PM)" });
    expect(options).toHaveLength(DATETIME_FORMATS.length + 1);
    expect(formatOptions(DATETIME_FORMATS, "%d/%m/%Y %H:%M", now, formatChoiceLabel)).toHaveLength(DATETIME_FORMATS.length);
  });
});
