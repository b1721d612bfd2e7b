// The scanning page in the browser: a run over generated scans (the real reading commands through
// ostrel-invoke), a doubtful copy in the detail pane, a duplicate comparison, the uploaded sheets of
// a group, and the history with a CSV export whose file is read back. Light, then dark.
import assert from "node:assert/strict";
import fs from "node:fs";
import path from "node:path";
import { after, describe, it } from "node:test";
import { flow, seedSession, shutdown, unlockWithPin, until } from "./harness.mjs";
import { DUP, prepare, SCANNING, writeSheets } from "./scanSetup.mjs";

after(shutdown);

const A = ["111111", "222222", "333333", "444444", "555555", "666666"];
const B = ["121212", "232323", "343434", "454545", "565656", "676767"];
const C = ["101010", "202020", "303030", "404040", "505050", "606060"];

const unlock = (f) => unlockWithPin(f);

// The next start of the program opens in the dark theme.
async function darkFromNowOn(f) {
  f.bridge.seed("theme.json", { theme: "dark" });
  await f.page.emulateMedia({ colorScheme: "dark" });
}

const rows = (f) => f.page.getByTestId("scan-feed").locator("tbody tr[data-stem]");
const rowOf = (f, name) => f.page.getByTestId("scan-feed").locator(`tbody tr[title="${name}"]`);

describe("scanning page", () => {
  it("runs the console, compares a duplicate, lists a group and exports the history", async () => {
    await flow({ viewport: { width: 1440, height: 1200 } }, async (f) => {
      const { work, input } = prepare(f);
      await f.goto(SCANNING);
      // A user with a PIN lands on the lock screen; scanning is used after unlocking.
      await unlock(f);
      const start = f.page.getByRole("button", { name: "Start scanning" });
      await start.waitFor();
      await f.page.getByText("Ready to scan").waitFor();
      await f.shot("scanning-ready-light");

      writeSheets(input, [
        { name: "scan_0001.pdf", kind: "clear", values: A },
        { name: "scan_0002.pdf", kind: "clear", values: B },
        { name: "scan_0003.pdf", kind: "doubtful", values: A },
        { name: "scan_0004.pdf", kind: "clear", values: DUP },
        { name: "scan_0005.pdf", kind: "unaligned", values: A },
        { name: "=cmd_0006.pdf", kind: "clear", values: C },
      ]);
      await f.page.locator(".ant-segmented-item", { hasText: "Detailed" }).click();
      await start.click();
      await f.page.getByText("Scanning", { exact: true }).first().waitFor();
      await f.page.waitForFunction(
        () => document.querySelectorAll("[data-testid=scan-feed] tbody tr[data-stem]").length === 6 && !document.querySelector(".now-row"),
        null);
      await f.page.getByText("Folder is empty — all PDFs processed.").waitFor();
      // The three clear copies go up through the upload queue: four uploaded with the earlier sheet.
      await f.page.locator('[data-stage="done"] .stage-big', { hasText: /^4$/ }).waitFor();
      assert.equal(f.standin.state.sheets.length, 4);
      assert.equal(await f.page.evaluate(() => localStorage.getItem("scan-console:pipeline-view")), "detailed");
      await f.shot("scanning-run-light");

      // The doubtful copy, selected: the review drawer opens for it, the detail pane shows it.
      await rowOf(f, "scan_0003.pdf").click();
      const review = f.page.getByTestId("issues-view");
      await review.getByTestId("page-marks").waitFor();
      await f.shot("review-doubtful-light");
      await f.page.keyboard.press("Escape");
      await review.waitFor({ state: "detached" });
      const detail = f.page.getByTestId("detail-pane");
      await detail.getByText("Selected copy").waitFor();
      await detail.getByText("Needs your review").waitFor();
      await detail.locator("img").waitFor();
      await f.shot("scanning-doubtful-light");

      // The duplicate: the comparison with the uploaded copy beside it.
      await rowOf(f, "scan_0004.pdf").click();
      const dup = f.page.getByTestId("duplicate-view");
      await dup.waitFor();
      await dup.getByText("Same IDs as a copy uploaded 2 hours ago. Nothing was sent yet.").waitFor();
      await dup.getByText("earlier_0042.pdf").first().waitFor();
      await dup.getByText("Second Examiner · EMP-002 · Examination cell").waitFor();
      await dup.locator("figure[data-drawn]").first().waitFor();
      await f.shot("duplicate-light");
      await f.page.keyboard.press("Escape");
      await dup.waitFor({ state: "detached" });

      // The uploaded group of the duplicate's question paper, from the rail.
      await f.page.getByRole("button", { name: "Your uploads" }).click();
      const table = f.page.getByTestId("group-table");
      await table.getByText("earlier_0042.pdf").waitFor();
      await f.shot("group-table-light");
      await f.page.getByRole("button", { name: "Your uploads" }).click();
      await f.page.getByTestId("scan-feed").waitFor();

      // The history and its export to a name typed without an extension.
      await f.page.getByRole("button", { name: "Full history" }).click();
      const history = f.page.getByTestId("history");
      await history.getByText("Scan history").waitFor();
      await history.getByText("Showing 6 of 6 copies").waitFor();
      await f.shot("history-light");
      const saved = path.join(work, "export");
      f.bridge.dialogAnswers.push(saved);
      await history.getByRole("button", { name: "Export CSV" }).click();
      await f.page.getByText("Saved 6 copies to CSV").waitFor();
      const bytes = fs.readFileSync(saved + ".csv");
      assert.deepEqual([...bytes.subarray(0, 3)], [0xef, 0xbb, 0xbf]);
      const lines = bytes.toString("utf8").slice(1).split("\r\n");
      assert.equal(lines.length, 7, lines.join("\n"));
      assert.match(lines[0], /^Time,File,.*,Alignment %,Status,What happened$/);
      const byFile = new Map(lines.slice(1).map((l) => [l.split(",")[1], l]));
      assert.deepEqual([...byFile.keys()].sort(), ["'=cmd_0006.pdf", "scan_0001.pdf", "scan_0002.pdf", "scan_0003.pdf", "scan_0004.pdf", "scan_0005.pdf"]);
      assert.match(byFile.get("scan_0001.pdf"), new RegExp(`,scan_0001\\.pdf,${A.join(",")},\\d+,Uploaded,Read cleanly · uploaded$`));
      assert.match(byFile.get("scan_0004.pdf"), /,Needs review,Same IDs as a copy already uploaded$/);
      assert.match(byFile.get("scan_0005.pdf"), /,,Rejected,Template not matched/);
      // The page's history rows say the same as the file.
      for (const name of ["scan_0001.pdf", "scan_0004.pdf"]) {
        const row = await history.locator(`tr[title="${name}"]`).innerText();
        const cells = byFile.get(name).split(",");
        assert.ok(row.includes(cells.at(-1)), `${row} / ${cells.at(-1)}`);
      }
      const export2 = f.bridge.calls.filter(([c]) => c === "write_text_file").map(([, a]) => a.path);
      assert.deepEqual(export2, [saved + ".csv"]);

      // Dark: the same pages after a restart (which locks again on entering the page).
      await darkFromNowOn(f);
      await f.goto(SCANNING);
      await unlock(f);
      await f.page.getByTestId("scan-feed").waitFor();
      await rows(f).first().waitFor();
      await f.page.getByText("Today's copies on this computer").waitFor();
      await f.shot("scanning-run-dark");
      await rowOf(f, "scan_0003.pdf").click();
      await f.page.keyboard.press("Escape");
      await f.page.getByTestId("detail-pane").locator("img").waitFor();
      await f.shot("scanning-doubtful-dark");
      await rowOf(f, "scan_0004.pdf").click();
      await f.page.getByTestId("duplicate-view").locator("figure[data-drawn]").first().waitFor();
      await f.shot("duplicate-dark");
      await f.page.keyboard.press("Escape");
      await f.page.getByRole("button", { name: "Your uploads" }).click();
      await f.page.getByTestId("group-table").getByText("earlier_0042.pdf").waitFor();
      await f.shot("group-table-dark");
      await f.page.getByRole("button", { name: "Your uploads" }).click();
      await f.page.getByRole("button", { name: "Full history" }).click();
      await f.page.getByTestId("history").getByText("Showing 6 of 6 copies").waitFor();
      await f.shot("history-dark");
      fs.rmSync(work, { recursive: true, force: true });
    });
  });

  it("keeps every column in reach at 1280 and 1920 px, and closes up under a banner that goes", async () => {
    await flow({ viewport: { width: 1280, height: 800 } }, async (f) => {
      const { work, input } = prepare(f);
      f.bridge.seed("scan-folders.json", { pause_on_review: true });
      // The panes reach down to 8 px above the window's bottom edge (to the whole pixel), whatever
      // the banners above do.
      const panesFit = () =>
        f.page.waitForFunction(() => {
          const panes = document.querySelector(".panes");
          const gap = panes && window.innerHeight - panes.getBoundingClientRect().bottom;
          return gap >= 8 && gap < 9;
        });
      await f.goto(SCANNING);
      await unlock(f);
      writeSheets(input, [
        { name: "scan_0001.pdf", kind: "doubtful", values: A },
        { name: "scan_0002.pdf", kind: "clear", values: B },
        { name: "scan_0003.pdf", kind: "unaligned", values: C },
      ]);
      await f.page.getByRole("button", { name: "Start scanning" }).click();
      const paused = f.page.getByText("Scanning paused — scan_0001.pdf needs your review");
      await paused.waitFor();
      await panesFit();
      await f.page.getByRole("button", { name: "Keep scanning" }).click();
      await paused.waitFor({ state: "detached" });
      await panesFit();
      await f.page.waitForFunction(
        () => document.querySelectorAll("[data-testid=scan-feed] tbody tr[data-stem]").length === 3 && !document.querySelector(".now-row"),
        null);
      await f.page.getByRole("button", { name: "Pause" }).click();
      await panesFit();

      // "What happened" is never cut; the pinned columns stay inside the box, whose edge says when
      // fields lie under them. The edge's mark follows a change of size a frame later: wait for it.
      const edgeMarked = (selector) =>
        f.page.waitForFunction((sel) => {
          const box = document.querySelector(sel);
          return box && box.hasAttribute("data-more-right") === box.scrollWidth > box.clientWidth;
        }, selector);
      const feedReach = () =>
        f.page.evaluate(() => {
          const box = document.querySelector("[data-testid=scan-feed] .table-scroll");
          const edge = box.getBoundingClientRect().right;
          const pinned = [...box.querySelectorAll("tr[data-stem] .col-status, tr[data-stem] .col-what")];
          return {
            hidden: box.scrollWidth > box.clientWidth,
            marked: box.hasAttribute("data-more-right"),
            pinnedInside: pinned.every((c) => c.getBoundingClientRect().right <= edge + 1),
            cut: [...box.querySelectorAll("tr[data-stem] .col-what")].filter((c) => c.scrollWidth > c.clientWidth + 1).length,
          };
        });
      // The history wraps "What happened" and keeps Fix/View in view.
      const historyReach = () =>
        f.page.evaluate(() => {
          const box = document.querySelector("[data-testid=history] .history-list");
          const { left, right } = box.getBoundingClientRect();
          const actions = [...box.querySelectorAll("tr[data-stem] .col-action button")];
          return {
            actions: actions.length,
            actionsInside: actions.every((b) => b.getBoundingClientRect().left >= left && b.getBoundingClientRect().right <= right + 1),
            cut: [...box.querySelectorAll("tr[data-stem] .col-what")].filter((c) => c.scrollWidth > c.clientWidth + 1).length,
            marked: box.hasAttribute("data-more-right") === box.scrollWidth > box.clientWidth,
          };
        });
      const sizes = [
        { width: 1280, height: 800 },
        { width: 1920, height: 1080 },
      ];
      for (const theme of ["light", "dark"]) {
        if (theme === "dark") {
          await darkFromNowOn(f);
          await f.goto(SCANNING);
          await unlock(f);
        }
        for (const size of sizes) {
          await f.page.setViewportSize(size);
          await rows(f).nth(2).waitFor();
          await panesFit();
          await edgeMarked("[data-testid=scan-feed] .table-scroll");
          const feed = await feedReach();
          assert.deepEqual(feed, { hidden: feed.hidden, marked: feed.hidden, pinnedInside: true, cut: 0 }, `${size.width} px`);
          if (size.width === 1280) assert.equal(feed.hidden, true, "six fields do not fit beside the outcome at 1280 px");
          await f.shot(`feed-${size.width}-${theme}`);
          await f.page.getByRole("button", { name: "Full history" }).click();
          await f.page.getByTestId("history").getByText("Showing 3 of 3 copies").waitFor();
          await edgeMarked("[data-testid=history] .history-list");
          assert.deepEqual(await historyReach(), { actions: 3, actionsInside: true, cut: 0, marked: true }, `${size.width} px`);
          await f.shot(`history-${size.width}-${theme}`);
          await f.page.getByRole("button", { name: "Scanning console" }).click();
        }
      }
      fs.rmSync(work, { recursive: true, force: true });
    });
  });

  it("tells which files it will not read and which copies it cannot open", async () => {
    await flow({}, async (f) => {
      const { work, input, output } = prepare(f);
      const old = Date.now() / 1000 - 120;
      const put = (file, bytes) => {
        fs.mkdirSync(path.dirname(file.toString()), { recursive: true });
        fs.writeFileSync(file, bytes);
        fs.utimesSync(file, old, old);
      };
      put(path.join(input, "scan_0001.tif"), "II*\0");
      put(Buffer.concat([Buffer.from(input + "/"), Buffer.from([0xff, 0xfe]), Buffer.from(".pdf")]), "%PDF-1.4\n%%EOF\n");
      const item = "scan_0009_2026-12-14T03_00_00_000Z";
      const itemDir = path.join(output, "queue/DEMO-WEEK/DEMO-A4", item);
      put(path.join(itemDir, `${item}.pdf`), "%PDF-1.4\n%%EOF\n");
      put(path.join(itemDir, `${item}.bkl`), Buffer.alloc(48, 7)); // sealed under no passphrase of ours
      const uploaded = f.standin.state.sheets.length;

      for (const theme of ["light", "dark"]) {
        if (theme === "dark") {
          await darkFromNowOn(f);
        }
        await f.goto(SCANNING);
        await unlock(f);
        const unopened = f.page.getByTestId("unopened-banner");
        await unopened.getByText("1 copy can't be shown — its record can't be read").waitFor();
        await unopened.getByText(/most likely written with another SCAN_JSON_ENCRYPTION_SECRET/).waitFor();
        await f.page.getByRole("button", { name: /scanning/ }).click();
        const strays = f.page.getByTestId("strays-banner");
        await strays.getByText("2 files in the watch folder will not be read").waitFor();
        await strays.getByText(/scan_0001\.tif is not a PDF/).waitFor();
        await strays.getByText(/\ufffd\ufffd\.pdf has a name that can't be read as text/).waitFor();
        await f.shot(`folder-notices-${theme}`);
        await f.page.getByRole("button", { name: "Pause" }).click();
      }
      assert.equal(fs.existsSync(path.join(itemDir, `${item}.bkl`)), true);
      assert.equal(f.standin.state.sheets.length, uploaded);
      fs.rmSync(work, { recursive: true, force: true });
    });
  });

  it("says when the exam sessions could not be loaded, and when there are none, with nothing else in the header", async () => {
    for (const theme of ["light", "dark"]) {
      await flow({ theme }, async (f) => {
        const cookie = seedSession(f.standin);
        f.bridge.seed("auth.json", { session_cookie: cookie });
        if (theme === "light") f.standin.faults.set({ path: "/v1/digital_evaluation/answer_sheet_scanning/format/list/", status: 500, body: { error: "down" } });
        else f.standin.state.windows.length = 0;
        await f.goto(SCANNING);
        await unlock(f);
        const notice = f.page.getByTestId("no-sessions");
        await notice.getByText(theme === "light" ? "Couldn't load your scanning windows" : "No active scanning windows").waitFor();
        for (const name of ["Scan folders", "Start scanning", "Lock"]) assert.equal(await f.page.getByRole("button", { name, exact: true }).count(), 0, name);
        assert.equal(await f.page.getByText("Select the question paper to scan").count(), 0);
        await f.shot(`no-sessions-${theme}`);
      });
    }
  });

  it("keeps the folders chosen in the native dialog home-relative", async () => {
    await flow({ theme: "dark" }, async (f) => {
      const cookie = seedSession(f.standin);
      f.bridge.seed("auth.json", { session_cookie: cookie });
      await f.goto(SCANNING);
      await unlock(f);
      f.bridge.home = "/home/examiner";
      f.bridge.dialogAnswers.push("/home/examiner/scans/in", "/srv/out");
      await f.page.getByRole("button", { name: "Scan folders" }).click();
      await f.page.getByRole("button", { name: "Browse for the watch folder" }).click();
      await f.page.getByRole("button", { name: "Browse for the output folder" }).click();
      await f.page.getByLabel("Output Folder").and(f.page.locator("input")).waitFor();
      assert.equal(await f.page.getByLabel("Watch Folder").and(f.page.locator("input")).inputValue(), "/home/examiner/scans/in");
      await f.shot("folder-drawer-dark");
      await f.page.getByRole("button", { name: "Save" }).click();
      await f.page.getByRole("dialog", { name: "Scan folders" }).waitFor({ state: "hidden" });
      const stored = f.bridge.file("scan-folders.json");
      assert.deepEqual([stored.get("input_folder"), stored.get("output_folder")], ["~/scans/in", "/srv/out"]);
    });
  });

  it("locks after ten idle minutes, with a countdown that input hides; each lock says why", async () => {
    await flow({ clock: true }, async (f) => {
      const cookie = seedSession(f.standin);
      f.bridge.seed("auth.json", { session_cookie: cookie });
      await f.goto(SCANNING);
      const lock = f.page.getByTestId("lock-screen");
      const reason = () => f.page.getByTestId("lock-reason").textContent();
      for (let i = 0; i < 20 && !(await lock.isVisible()); i++) await f.page.clock.runFor(1000);
      assert.equal(await reason(), "Brevana locks when the scanning page opens.");
      await unlock(f);
      await f.page.getByRole("button", { name: "Start scanning" }).waitFor();
      await f.page.clock.runFor(570_000);
      const countdown = f.page.getByText("Locking in 30 s");
      await countdown.waitFor();
      await f.page.getByText("Move the mouse or press any key to stay signed in.").waitFor();
      await f.shot("idle-countdown-light");
      await f.page.mouse.move(200, 300);
      await f.page.mouse.move(220, 320);
      await countdown.waitFor({ state: "detached" });
      await f.page.clock.runFor(590_000);
      assert.equal(await lock.count(), 0);
      await f.page.clock.runFor(10_250);
      await lock.waitFor();
      // The lock screen shows before the service has the idle lock's request: wait for it.
      const locks = () => f.standin.log.entries({ method: "POST", path: "/v1/core/auth/pin/lock/" }).length;
      await until("the entry lock and the idle lock told to the service", () => locks() >= 2);
      assert.equal(await reason(), "Brevana locked itself after 10 minutes without activity.");
      await unlock(f);
      await f.page.locator("button").filter({ hasText: /^Lock$/ }).click();
      await lock.waitFor();
      assert.equal(await reason(), "You locked Brevana.");
    });
  });
});
