// Benchmark: what the scanning page costs the browser per copy. EARLIER generated scans are read
// first, so the feed holds a session's worth of rows; then SHEETS more are read, filed and uploaded
// over the real reading commands (ostrel-invoke) and the stand-in service while the page shows the
// detailed strip and the feed, with the motion a user sees; then the page sits idle. Reports the page's main-thread time (scripting, style, layout) per
// copy and per idle second, from the browser's own counters.
// Run: make bench (EARLIER=30, SHEETS=12 and MOTION=no-preference by default). The figures
// include the test bridge's own work in the page (the native calls and uploads it carries).
import os from "node:os";
import { open, shutdown, unlockWithPin } from "../flows/harness.mjs";
import { prepare, SCANNING, writeSheets } from "../flows/scanSetup.mjs";

const EARLIER = Number(process.env.EARLIER ?? 30);
const SHEETS = Number(process.env.SHEETS ?? 12);
// "reduce" leaves the page's animations out of the figures.
const MOTION = process.env.MOTION ?? "no-preference";
// The page sets the pace of the run: on a busy machine it takes far longer than a flow's wait.
const RUN_MS = 1800000;
const IDLE_MS = 10000;

const values = (n) => Array.from({ length: 6 }, (_, f) => String((n * 7919 + f * 104729) % 1000000).padStart(6, "0"));

async function counters(cdp) {
  const { metrics } = await cdp.send("Performance.getMetrics");
  return Object.fromEntries(metrics.map((m) => [m.name, m.value]));
}

function spent(before, after) {
  const d = (k) => after[k] - before[k];
  return {
    task: d("TaskDuration") * 1000,
    script: d("ScriptDuration") * 1000,
    style: d("RecalcStyleDuration") * 1000,
    layout: d("LayoutDuration") * 1000,
    styles: d("RecalcStyleCount"),
    layouts: d("LayoutCount"),
  };
}

const line = (label, s, per) =>
  `${label.padEnd(22)} main thread ${(s.task / per).toFixed(1)} ms: scripting ${(s.script / per).toFixed(1)}, style ${(s.style / per).toFixed(1)}, layout ${(s.layout / per).toFixed(1)}; ` +
  `${(s.styles / per).toFixed(1)} style and ${(s.layouts / per).toFixed(1)} layout passes`;

const f = await open({ viewport: { width: 1920, height: 1080 }, motion: MOTION });
try {
  const { input } = prepare(f);
  await f.goto(SCANNING);
  await unlockWithPin(f);
  const start = f.page.getByRole("button", { name: "Start scanning" });
  await start.waitFor();
  await f.page.getByText("Ready to scan").waitFor();
  await f.page.locator(".ant-segmented-item", { hasText: "Detailed" }).click();
  const batch = (from, n) =>
    writeSheets(
      input,
      Array.from({ length: n }, (_, i) => ({ name: `scan_${String(from + i + 1).padStart(4, "0")}.pdf`, kind: "clear", values: values(from + i) })),
    );
  // Every copy listed, none being read, all uploaded (with the sheet uploaded before).
  const settled = async (n) => {
    await f.page.waitForFunction(
      (n) => document.querySelectorAll("[data-testid=scan-feed] tbody tr[data-stem]").length === Math.min(n, 50) && !document.querySelector(".now-row"),
      n,
      { timeout: RUN_MS },
    );
    await f.page.locator('[data-stage="done"] .stage-big', { hasText: new RegExp(`^${n + 1}$`) }).waitFor({ timeout: RUN_MS });
  };
  if (EARLIER > 0) {
    batch(0, EARLIER);
    await start.click();
    await settled(EARLIER);
  }
  const cdp = await f.context.newCDPSession(f.page);
  await cdp.send("Performance.enable");
  const t0 = Date.now();
  const before = await counters(cdp);
  batch(EARLIER, SHEETS);
  if (EARLIER === 0) await start.click();
  await settled(EARLIER + SHEETS);
  const run = spent(before, await counters(cdp));
  const wall = Date.now() - t0;
  const idleFrom = await counters(cdp);
  await new Promise((r) => setTimeout(r, IDLE_MS));
  const idle = spent(idleFrom, await counters(cdp));
  console.log(
    [
      `scanning page (motion: ${MOTION}), ${SHEETS} copies read, filed and uploaded after ${EARLIER} in ${(wall / 1000).toFixed(1)} s; load average ${os.loadavg().map((x) => x.toFixed(1)).join(" ")}`,
      line("per copy", run, SHEETS),
      line("per idle second", idle, IDLE_MS / 1000),
    ].join("\n"),
  );
} catch (e) {
  await f.shot(`bench-failed-${Date.now()}`).catch(() => {});
  e.message += `\npage said:\n${f.messages.join("\n")}`;
  throw e;
} finally {
  await f.close();
  await shutdown();
}
