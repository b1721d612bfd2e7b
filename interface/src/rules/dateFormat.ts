// Dates as the person chose to see them: the settings hold strftime patterns (the service's
// notation); the page formats with the date library, so the patterns are translated first.
import dayjs from "dayjs";
import type { FormatChoice } from "./account";

// Used until the settings are known, or when a stored pattern cannot be read.
const DEFAULT_DATE_FORMAT = "%d %b %Y";
const DEFAULT_DATETIME_FORMAT = "%d %b %Y %I:%M %p";

const TOKENS: Record<string, string> = {
  d: "DD",
  e: "D",
  m: "MM",
  Y: "YYYY",
  y: "YY",
  B: "MMMM",
  b: "MMM",
  h: "MMM",
  A: "dddd",
  a: "ddd",
  H: "HH",
  I: "hh",
  M: "mm",
  S: "ss",
  p: "A",
  "%": "%",
};

// The date library's pattern for a strftime pattern, or null when it holds a directive this page
// does not know (the caller then falls back rather than show a wrong date).
export function strftimeToDayjs(pattern: string): string | null {
  let out = "";
  let literal = "";
  const flush = () => {
    if (literal) out += `[${literal}]`;
    literal = "";
  };
  for (let i = 0; i < pattern.length; i++) {
    const c = pattern[i]!;
    if (c !== "%") {
      literal += c;
      continue;
    }
    const token = TOKENS[pattern[i + 1] ?? ""];
    if (token === undefined) return null;
    i++;
    if (token === "%") {
      literal += "%";
      continue;
    }
    flush();
    out += token;
  }
  flush();
  return out;
}

export interface DateFormats {
  date: string;
  datetime: string;
}

// The person's chosen patterns, as the date library's, from the settings reply (or defaults).
export function dateFormats(settings: { date_format?: unknown; datetime_format?: unknown } | null | undefined): DateFormats {
  const pick = (value: unknown, fallback: string) => (typeof value === "string" && strftimeToDayjs(value)) || strftimeToDayjs(fallback)!;
  return { date: pick(settings?.date_format, DEFAULT_DATE_FORMAT), datetime: pick(settings?.datetime_format, DEFAULT_DATETIME_FORMAT) };
}

const ISO_DATE = /^\d{4}-\d{2}-\d{2}$/;
const ISO_DATETIME = /^\d{4}-\d{2}-\d{2}[T ]\d{2}:\d{2}(:\d{2}(\.\d+)?)?(Z|[+-]\d{2}:?\d{2})?$/;

// A moment (an ISO timestamp) in the chosen date-and-time format; anything else as it came.
export function showDateTime(value: string | null | undefined, formats: DateFormats): string {
  if (!value) return "";
  if (!ISO_DATETIME.test(value)) return value;
  const d = dayjs(value);
  return d.isValid() ? d.format(formats.datetime) : value;
}

// A calendar day ("2026-03-02") in the chosen date format; anything else as it came.
export function showDate(value: string | null | undefined, formats: DateFormats): string {
  if (!value) return "";
  if (!ISO_DATE.test(value)) return value;
  const d = dayjs(value);
  return d.isValid() ? d.format(formats.date) : value;
}

// A table cell of the service's lists: columns of moments ("…_at") and days ("…_date") are shown
// in the chosen formats, every other value as text.
export function showCell(key: string, value: unknown, formats: DateFormats): string {
  if (value === null || value === undefined) return "";
  if (typeof value === "object") return JSON.stringify(value);
  const text = String(value);
  if (key.endsWith("_at")) return showDateTime(text, formats);
  if (key.endsWith("_date") || key === "date") return showDate(text, formats);
  return text;
}

// The settings' choices, each with the given time in its pattern; a stored pattern that is not one
// of them is offered too, shown by example rather than as its raw pattern.
export function formatOptions(list: FormatChoice[], current: unknown, at: Date, label: (c: FormatChoice, at: Date) => string) {
  const options = list.map((c) => ({ value: c.value, label: label(c, at) }));
  if (typeof current === "string" && current && !list.some((c) => c.value === current)) {
    const pattern = strftimeToDayjs(current);
    options.unshift({ value: current, label: pattern ? `Current (${dayjs(at).format(pattern)})` : "Current format" });
  }
  return options;
}
