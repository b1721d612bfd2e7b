// Scanned sheets read by the real native side, uploaded once each to the stand-in service and its
// storage (through a restart in the middle of an upload and a lost reply), a refused sheet back in
// review, and the review of doubtful copies: corrected and accepted, refused one resent, one rejected.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { WAIT_MS, open, root, seedSession, shutdown, unlockWithPin, until } from "./harness.mjs";

after(shutdown);

const BUILD = path.join(root, "build");
const SHEET_POST = "/v1/digital_evaluation/scanned_answer_sheet/";
const ROUTE = "/assessment/digital-evaluation/answer-sheet-scanning/";

const A = ["202311", "450731", "072918", "905164", "384027", "640295"];
const B = ["111111", "222222", "333333", "444444", "555555", "666666"];
const C = ["987654", "123456", "000000", "999999", "135790", "246801"];
const D = ["314159", "265358", "979323", "846264", "338327", "950288"];
const E = ["271828", "182845", "904523", "536028", "747135", "266249"];

const sha = (bytes) => crypto.createHash("sha256").update(bytes).digest("hex");

function writeSheets(dir, sheets) {
  const lines = sheets.map((s) => [path.join(dir, s.name), s.kind, s.values?.join(",") ?? "-", s.pages ?? 2].join("\t"));
  execFileSync(path.join(BUILD, "ostrel-sheets"), ["write", "--scale", "0.5"], { input: lines.join("\n") + "\n" });
}

const bucketDir = (output, bucket) => path.join(output, bucket, "DEMO-WEEK", "DEMO-A4");
const items = (output, bucket) => {
  const dir = bucketDir(output, bucket);
  return fs.existsSync(dir) ? fs.readdirSync(dir).filter((n) => !n.startsWith(".")).sort() : [];
};
const stemOf = (output, bucket, name) => items(output, bucket).find((s) => s.startsWith(`${name}_`));

// A masked upload opens, keeps every page, and its first page holds the stamp instead of the scan.
function checkMasked(bytes, fullBytes, label) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-masked-"));
  try {
    const masked = path.join(dir, "masked.pdf");
    const full = path.join(dir, "full.pdf");
    fs.writeFileSync(masked, bytes);
    fs.writeFileSync(full, fullBytes);
    execFileSync("qpdf", ["--check", masked], { stdio: "pipe" });
    const pages = (f) => Number(/Pages:\s+(\d+)/.exec(execFileSync("pdfinfo", [f], { encoding: "utf8" }))[1]);
    assert.equal(pages(masked), pages(full), `${label}: masked copy keeps the page count`);
    const firstPageImages = (f) => execFileSync("pdfimages", ["-list", "-f", "1", "-l", "1", f], { encoding: "utf8" }).trim().split("\n").length - 2;
    assert.equal(firstPageImages(full), 1, `${label}: the scan's first page is an image`);
    assert.equal(firstPageImages(masked), 0, `${label}: the masked first page keeps none of the scan`);
    assert.match(bytes.toString("latin1"), /\(MASKED\)\s*Tj/, `${label}: first page stamped`);
  } finally {
    fs.rmSync(dir, { recursive: true, force: true });
  }
}

describe("uploads and review", () => {
  it("uploads each queued sheet once with its masked copy, and reviews doubtful and refused copies", async () => {
    const work = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-flow-upload-"));
    const input = path.join(work, "in");
    const output = path.join(work, "out");
    fs.mkdirSync(input);
    fs.mkdirSync(output);
    writeSheets(work, [{ name: "blank.pdf", kind: "blank" }]);
    const staged = path.join(work, "staged");
    fs.mkdirSync(staged);
    writeSheets(staged, [
      { name: "a.pdf", kind: "clear", values: A },
      { name: "b.pdf", kind: "clear", values: B },
      { name: "c.pdf", kind: "clear", values: C },
      { name: "d.pdf", kind: "doubtful", values: D },
      { name: "e.pdf", kind: "doubtful", values: E },
    ]);
    const sources = new Map(fs.readdirSync(staged).map((n) => [sha(fs.readFileSync(path.join(staged, n))), n]));
    // Settled scans: written two minutes ago.
    const drop = (names) => {
      const old = Date.now() / 1000 - 120;
      for (const n of names) {
        fs.renameSync(path.join(staged, n), path.join(input, n));
        fs.utimesSync(path.join(input, n), old, old);
      }
    };

    const f = await open({});
    try {
      const policy = f.standin.state.policies[0];
      policy.template = { ...JSON.parse(execFileSync(path.join(BUILD, "ostrel-sheets"), ["template"], { encoding: "utf8" })), pages_to_mask: 1, total_sheets: 2, b_copy: null };
      policy.blank_page = { upload: null, bytes: fs.readFileSync(path.join(work, "blank.pdf")), type: "application/pdf" };
      f.bridge.seed("auth.json", { session_cookie: seedSession(f.standin) });
      f.bridge.seed("scan-folders.json", { input_folder: input, output_folder: output, pause_on_review: false });
      const start = async () => {
        const button = f.page.getByRole("button", { name: "Start" });
        await button.waitFor();
        await until("Start enabled", () => button.isEnabled());
        await button.click();
      };
      const sheets = () => f.standin.state.sheets;
      const buckets = () => ({
        input: fs.readdirSync(input),
        queue: items(output, "queue"),
        pending: items(output, "pending"),
        completed: items(output, "completed"),
        sheets: sheets().length,
        page: f.messages.slice(-5),
      });

      // The program restarts while the first scan's masked copy is on its way to storage.
      f.standin.faults.set({ prefix: "/__storage/", method: "PUT", delayMs: 3000, times: 1 });
      drop(["a.pdf"]);
      await f.goto(ROUTE);
      // The scanning page locks on entry.
      await unlockWithPin(f);
      await start();
      await until("a transfer under way", () => f.standin.log.entries().some((e) => e.method === "PUT" && e.path.startsWith("/__storage/")));
      await f.page.reload();
      await unlockWithPin(f);
      await until("the first scan uploaded after the restart", () => items(output, "completed").length === 1, WAIT_MS, buckets);

      // The next sheet record is refused; the one after is made but its reply is lost, so it is
      // sent again after the next restart.
      f.standin.faults.set({ path: SHEET_POST, method: "POST", status: 409, body: { error: { roll_number: ["Roll number already used."] } }, times: 1 });
      f.standin.faults.set({ path: SHEET_POST, method: "POST", dropAfter: true, times: 1 });
      drop(["b.pdf", "c.pdf", "d.pdf", "e.pdf"]);
      await start();
      const sheetPosts = () => f.standin.log.entries({ method: "POST", path: SHEET_POST }).length;
      await until("three sheet records asked for", () => sheetPosts() >= 3 && fs.readdirSync(input).length === 0, WAIT_MS, buckets);
      await until("the lost reply's copy back in the queue", () => items(output, "queue").length === 1 && items(output, "pending").length === 3, WAIT_MS, buckets);
      await f.page.reload();
      await unlockWithPin(f);
      const settled = () =>
        fs.readdirSync(input).length === 0 && items(output, "queue").length === 0 && items(output, "completed").length === 2 && items(output, "pending").length === 3;
      await until("two uploaded and three in review", settled, WAIT_MS, buckets);
      assert.equal(sheets().length, 2, "the sheet whose reply was lost is kept once");

      // The refused copy waits in review with the service's words.
      const refused = items(output, "pending").find((s) => /^[abc]_/.test(s));
      assert.ok(refused, `a refused clear sheet in review: ${items(output, "pending")}`);
      await f.goto(`${ROUTE}?view=issues&stem=${encodeURIComponent(refused)}`);
      await unlockWithPin(f);
      await f.page.getByText("Brevana refused this copy").waitFor();
      await f.page.getByText("roll_number: Roll number already used.", { exact: false }).first().waitFor();
      const asked = f.standin.log.entries({ path: "/v1/core/upload_file/" }).length;
      await f.page.getByRole("button", { name: "Accept & next" }).click();
      await until("the refused sheet resent", () => sheets().length === 3 && items(output, "completed").length === 3, WAIT_MS);
      assert.equal(f.standin.log.entries({ path: "/v1/core/upload_file/" }).length, asked, "only the sheet record is sent again");

      // A doubtful copy: page, marks and problem, in both themes.
      const doubtful = stemOf(output, "pending", "d");
      const reviewUrl = `${ROUTE}?view=issues&stem=${encodeURIComponent(doubtful)}`;
      await f.goto(reviewUrl);
      await unlockWithPin(f);
      const drawer = f.page.getByTestId("issues-view");
      await drawer.getByTestId("page-marks").waitFor();
      await drawer.getByText("Nothing marked in Field 1", { exact: true }).waitFor();
      assert.ok((await drawer.getByTestId("problem-box").count()) >= 1);
      await drawer.getByTestId("other-page").first().waitFor();
      await f.shot("review-light");
      await f.page.getByRole("button", { name: "Jump to problem" }).click();
      await f.shot("review-jump-light");
      f.bridge.seed("theme.json", { theme: "dark" });
      await f.page.reload();
      await unlockWithPin(f);
      await drawer.getByTestId("page-marks").waitFor();
      await drawer.getByTestId("other-page").first().waitFor();
      await f.shot("review-dark");

      // The accept rule holds until every column has a digit.
      const accept = f.page.getByRole("button", { name: "Accept & next" });
      await f.page.getByText(/Field 1: (column \d|\d columns?) still needs? a digit\./).waitFor();
      assert.equal(await accept.isDisabled(), true);
      const choice = drawer.locator(".ant-radio-button-wrapper").filter({ hasText: D[0][1] });
      await choice.first().click();
      await f.page.getByLabel("Field 1 value").fill(D[0]);
      await f.page.getByText("After you accept, it moves to the Upload queue.").waitFor();
      await accept.click();
      await until("the corrected copy uploaded", () => sheets().length === 4, WAIT_MS, () => ({ pending: items(output, "pending"), queue: items(output, "queue") }));
      assert.deepEqual(sheets().at(-1).values.f0, D[0]);

      // The other doubtful copy is rejected after the confirmation.
      const other = stemOf(output, "pending", "e");
      await f.goto(`${ROUTE}?view=issues&stem=${encodeURIComponent(other)}`);
      await unlockWithPin(f);
      await f.page.getByRole("button", { name: "Reject sheet" }).click();
      await f.page.getByText("It stays on this computer and is never uploaded.").waitFor();
      await f.page.getByRole("button", { name: "Reject", exact: true }).click();
      await until("the rejected copy filed", () => items(output, "rejected").length === 1, WAIT_MS);

      // One sheet per uploaded scan: its full copy is the scan itself, its masked copy whole and stamped.
      assert.equal(sheets().length, 4);
      const uploaded = sheets().map((s) => {
        const full = f.standin.state.uploads.get(s.full_copy);
        const masked = f.standin.state.uploads.get(s.masked_copy);
        assert.match(full.disposition, /^inline; filename="[^"]+\.pdf"; filename\*=UTF-8''/);
        checkMasked(masked.bytes, full.bytes, full.file_name);
        return sources.get(sha(full.bytes));
      });
      assert.deepEqual(uploaded.sort(), ["a.pdf", "b.pdf", "c.pdf", "d.pdf"]);
      assert.deepEqual(items(output, "queue"), []);
      assert.deepEqual(items(output, "pending"), []);
    } catch (e) {
      await f.shot(`failed-upload-review-${Date.now()}`).catch(() => {});
      e.message += `\npage said:\n${f.messages.join("\n")}`;
      throw e;
    } finally {
      await f.close();
      fs.rmSync(work, { recursive: true, force: true });
    }
  });
});
