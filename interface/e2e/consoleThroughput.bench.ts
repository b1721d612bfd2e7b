// Benchmark: sheets fed into the input folder at a fast production scanner's pace (600 a minute,
// one every 100 ms) while the console engine reads and files them over the real native side.
// Reports the sustained throughput, the backlog in the input folder, and per sheet the
// settled-to-filed time split into its steps and waits, with the share of native reading.
// Run: make bench-console (SHEETS=100 PACE_MS=100 SCALE=1 by default).
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { afterAll, it } from "vitest";
import { selectView } from "../src/engine/scanEngine";
import type { TimedCall } from "./invokeBridge";
import { sheetTemplate, startRig, until, writeSheets } from "./consoleRig";

const SHEETS = Number(process.env.SHEETS ?? 100);
const PACE_MS = Number(process.env.PACE_MS ?? 100);
const SCALE = Number(process.env.SCALE ?? 1);
const SETTLE_MS = 3000;

type Rig = Awaited<ReturnType<typeof startRig>>;
let rig: Rig | undefined;
afterAll(async () => rig?.stop());

const pct = (xs: number[], p: number) => {
  const s = [...xs].sort((a, b) => a - b);
  return s[Math.min(s.length - 1, Math.floor((p / 100) * s.length))];
};
const ms = (x: number) => `${Math.round(x)} ms`;

it(`files ${SHEETS} sheets fed every ${PACE_MS} ms`, async () => {
  const staging = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-bench-sheets-"));
  const values = (n: number) => Array.from({ length: 6 }, (_, f) => String((n * 7919 + f * 104729) % 1000000).padStart(6, "0"));
  const names = Array.from({ length: SHEETS }, (_, n) => `sheet-${String(n).padStart(4, "0")}.pdf`);
  const t0 = performance.now();
  writeSheets(staging, [{ name: "blank.pdf", kind: "blank" }, ...names.map((name, n) => ({ name, kind: "clear" as const, values: values(n) }))], SCALE);
  console.log(`generated ${SHEETS} sheets at scale ${SCALE} in ${ms(performance.now() - t0)}`);

  rig = await startRig({ blank: fs.readFileSync(path.join(staging, "blank.pdf")) });
  const r = rig;
  r.engine.setExamSession({
    uuid: "fmt-bench",
    format_policy: { uuid: "pol-bench", name: "Bench", short_name: "B", template: { ...sheetTemplate(), pages_to_mask: 1, total_sheets: 2 }, aggregation_field: null },
    scanning_window: { short_name: "W" },
  });
  r.engine.start();
  await until("the blank page", () => r.engine.state.get().blankPath !== null, 30000);

  // Clock of the performance timeline against file times of the wall clock.
  const wallToPerf = (wallMs: number) => wallMs - Date.now() + performance.now();
  const dropped = new Map<string, number>();
  const backlog: number[] = [];
  const feedStart = performance.now();
  for (let n = 0; n < SHEETS; n++) {
    const target = path.join(r.input, names[n]);
    fs.copyFileSync(path.join(staging, names[n]), target);
    dropped.set(target, wallToPerf(fs.statSync(target).mtimeMs));
    backlog.push(fs.readdirSync(r.input).length);
    const next = feedStart + (n + 1) * PACE_MS;
    await new Promise((res) => setTimeout(res, Math.max(0, next - performance.now())));
  }
  const feedEnd = performance.now();
  await until("every sheet filed", () => r.bridge.calls.filter((c) => c.cmd === "finalize_scan" && c.end > 0).length === SHEETS, 600000, () =>
    fs.readdirSync(r.input).length,
  );
  const s = selectView(r.engine.state.get());
  fs.rmSync(staging, { recursive: true, force: true });

  // Per sheet: the calls made for its path, from pick-up to filing.
  const calls = r.bridge.calls;
  const byPath = (cmd: string, p: string) => calls.find((c) => c.cmd === cmd && c.args.pdfPath === p) as TimedCall;
  // A sheet is ready for the loop when it has settled and the sheet before it has been filed and
  // listed; from there to its scan_extract is the loop's own latency (waits and next_pending_file).
  let previousDone = 0;
  const rows = [...dropped].map(([p, drop]) => {
    const settled = drop + SETTLE_MS;
    const extract = byPath("scan_extract", p);
    const align = byPath("scan_align", p);
    const decode = byPath("scan_decode", p);
    const pages = byPath("pdf_page_count", p);
    const filed = byPath("finalize_scan", p);
    const nextCall = calls.find((c) => c.start >= filed.end && c.cmd === "next_pending_file");
    const ready = Math.max(settled, previousDone);
    previousDone = nextCall?.start ?? filed.end;
    return {
      settledToFiled: filed.end - settled,
      behindEarlierSheets: ready - settled,
      loopLatency: extract.start - ready,
      extract: extract.end - extract.start,
      align: align.end - align.start,
      decode: decode.end - decode.start,
      pageCount: pages.end - pages.start,
      duplicateCheck: filed.start - pages.end,
      finalize: filed.end - filed.start,
      refreshAfterFiling: previousDone - filed.end,
      readToFiled: filed.end - extract.start,
      nativeReading: decode.end - extract.start,
      filedAt: filed.end,
      extractStart: extract.start,
    };
  });
  const filedTimes = rows.map((x) => x.filedAt).sort((a, b) => a - b);
  const span = filedTimes[filedTimes.length - 1] - filedTimes[0];
  const perMinute = ((SHEETS - 1) / span) * 60000;
  const report: Record<string, string> = {};
  // With a backlog the loop takes the next sheet as soon as it is done with one: the time between
  // two pick-ups is what one sheet costs, native reading and the console's own work together.
  const extractStarts = rows.map((x) => x.extractStart).sort((a, b) => a - b);
  const cycles = extractStarts.slice(1).map((t, i) => t - extractStarts[i]!);
  const cycle = pct(cycles, 50);
  const reading = pct(rows.map((x) => x.nativeReading), 50);
  const keys = ["settledToFiled", "behindEarlierSheets", "loopLatency", "readToFiled", "nativeReading", "extract", "align", "decode", "pageCount", "duplicateCheck", "finalize", "refreshAfterFiling"] as const;
  for (const key of keys) {
    const xs = rows.map((x) => x[key]);
    report[key] = `median ${ms(pct(xs, 50))}, p90 ${ms(pct(xs, 90))}, max ${ms(Math.max(...xs))}`;
  }
  console.log(
    [
      `sheets ${SHEETS}, fed every ${PACE_MS} ms (${Math.round(60000 / PACE_MS)}/min) over ${ms(feedEnd - feedStart)}, scale ${SCALE}`,
      `filed ${s.session?.reads.length} (first to last ${ms(span)}): ${perMinute.toFixed(1)} sheets/min sustained`,
      `backlog (PDFs in the input folder after each drop): first ${backlog[0]}, middle ${backlog[Math.floor(SHEETS / 2)]}, last ${backlog[SHEETS - 1]}, max ${Math.max(...backlog)}`,
      `settled-to-filed median ${ms(pct(rows.map((x) => x.settledToFiled), 50))}`,
      `per sheet, pick-up to pick-up (the pace once there is no backlog): median ${ms(cycle)}, of it native reading ${ms(reading)} (${Math.round((100 * reading) / cycle)} %) and the rest ${ms(cycle - reading)}`,
      `last sheet filed ${ms(filedTimes[filedTimes.length - 1] - feedEnd)} after the last drop; load average ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`,
      ...Object.entries(report).map(([k, v]) => `${k.padEnd(20)} ${v}`),
    ].join("\n"),
  );
}, 900000);
