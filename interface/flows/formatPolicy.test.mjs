// Set-up pages in the browser: a template designed on a generated blank sheet, saved with its blank
// page to the stand-in, then a filled sheet of that design read with them by the program's own
// commands; a scanning window made for the policy; the pages in both themes.
import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { flow as programStart, seedSession, shutdown, until } from "./harness.mjs";
import { LAYOUT, bubbleCentre, paintSheet, sheetPdf } from "./sheets.mjs";

const POLICY_PAGE = "/assessment/digital-evaluation/answer-sheet-format-policy/";
const WINDOW_PAGE = "/assessment/digital-evaluation/answer-sheet-scanning-window/";
let dir;

before(() => {
  dir = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-designer-"));
  const blank = paintSheet();
  fs.writeFileSync(path.join(dir, "blank.pdf"), sheetPdf(blank));
  // The same sheet scanned at half the resolution.
  const half = { width: Math.floor(blank.width / 2), height: Math.floor(blank.height / 2) };
  half.pixels = new Uint8Array(half.width * half.height).map((_, i) => blank.pixels[2 * Math.floor(i / half.width) * blank.width + 2 * (i % half.width)]);
  fs.writeFileSync(path.join(dir, "half.pdf"), sheetPdf(half));
  fs.writeFileSync(path.join(dir, "filled.pdf"), sheetPdf(paintSheet({ marks: { roll: "4071", paper: "29" }, shift: { x: 9, y: -6 }, seed: 99 })));
});
after(async () => {
  await shutdown();
  fs.rmSync(dir, { recursive: true, force: true });
});

// A signed-in program start whose file dialog answers with the path the test chose.
const flow = (options, body) =>
  programStart(options, async (f) => {
    f.bridge.seed("auth.json", { session_cookie: seedSession(f.standin) });
    const handle = f.bridge.handle.bind(f.bridge);
    f.bridge.handle = (page, cmd, args) => (cmd === "dialog.open" ? f.chosen ?? null : handle(page, cmd, args));
    await body(f);
  });

describe("format policy and template designer", () => {
  it("designs a template on a blank sheet, saves it, and reads a filled sheet of that design with it", async () => {
    await flow({}, async (f) => {
      const { page } = f;
      await f.goto(POLICY_PAGE);
      await page.getByText("Demo answer sheet").waitFor();
      await f.shot("policy-list-light");
      await page.getByRole("button", { name: "Create" }).first().click();
      const drawer = page.getByTestId("format-policy-drawer");
      await drawer.getByLabel("Name", { exact: true }).fill("Mid-term sheet");
      await drawer.getByLabel("Short Name").fill("MID-Ä1");
      // Nothing designed yet: the submit is refused with the reason.
      await drawer.getByRole("button", { name: "Create" }).click();
      await page.getByText("Complete the template: page size, at least 3 fiducials, and one bubble grid.").waitFor();
      await f.shot("policy-form-light");

      await drawer.getByRole("button", { name: "Design Template" }).click();
      const designer = page.getByTestId("template-designer");
      await designer.getByText("unfilled answer sheet").waitFor();
      await f.shot("designer-empty-light");
      f.chosen = path.join(dir, "blank.pdf");
      await designer.getByRole("button", { name: "Select a Scan PDF to Begin" }).click();
      const canvas = designer.getByTestId("designer-canvas");
      await canvas.waitFor({ state: "visible" });
      await designer.getByText(`blank.pdf · ${LAYOUT.width}×${LAYOUT.height}`).waitFor();

      // Fiducials: a click a little off each marker snaps to its centre.
      for (const [i, fid] of LAYOUT.fiducials.entries()) {
        await designer.getByRole("button", { name: "+ Add New Fiducial" }).click();
        await designer.getByText(`Click the scan to place fid_${i + 1}`).waitFor();
        await canvas.click({ position: { x: fid.x + 7, y: fid.y - 6 } });
        await designer.getByTestId(`fiducial-${i + 1}`).getByRole("button", { name: "Remove Point" }).waitFor();
      }

      for (const [i, g] of LAYOUT.grids.entries()) {
        await designer.getByRole("button", { name: "+ Add New Bubble Grid" }).click();
        const card = designer.getByTestId(`grid-${i + 1}`);
        await card.getByPlaceholder("roll_number").fill(g.id);
        await card.getByLabel("Columns").fill(String(g.columns));
        await card.getByLabel("Rows", { exact: true }).fill(String(g.rows));
        await card.getByLabel("Bubble W").fill(String(g.bubble));
        if (g.id === "roll") {
          await card.getByRole("combobox").click();
          await page.getByTitle("Roll Number").click();
        }
        await card.getByRole("button", { name: "Set Top Left" }).click();
        const first = bubbleCentre(g, 0, 0);
        await canvas.click({ position: first });
        await card.getByRole("button", { name: "Set Bottom Right" }).click();
        await canvas.click({ position: bubbleCentre(g, g.columns - 1, g.rows - 1) });
      }
      // The same id twice blocks saving until it is mended.
      const second = designer.getByTestId("grid-2").getByPlaceholder("roll_number");
      await second.fill("roll");
      await designer.getByText('Two bubble grids share the Field ID "roll".').waitFor();
      assert.equal(await designer.getByRole("button", { name: "Save" }).isDisabled(), true);
      await second.fill("paper");
      await designer.getByText("4 of 4 fiducials placed · 2 of 2 grids mapped").waitFor();
      // The picture is of the mended template: Save free again (a trial press waits for that).
      await designer.getByRole("button", { name: "Save" }).click({ trial: true });
      await f.shot("designer-light");
      await designer.getByRole("button", { name: "Save" }).click();

      await drawer.getByText("4 fiducials, 2 bubble grids").waitFor();
      await drawer.getByLabel("Aggregation Field").click();
      await page.locator(".ant-select-item-option[title='Roll Number']:visible").click();
      await drawer.getByRole("button", { name: "Create" }).click();
      await until("the policy", () => f.standin.state.policies.length === 2);
      await drawer.waitFor({ state: "hidden" });
      assert.equal(new URL(page.url()).search, "");
      await page.getByRole("cell", { name: "Mid-term sheet" }).waitFor();

      const policy = f.standin.state.policies[1];
      const t = policy.template;
      assert.equal(policy.aggregation_field, "roll");
      assert.deepEqual([t.page_width, t.page_height], [LAYOUT.width, LAYOUT.height]);
      for (const [i, fid] of LAYOUT.fiducials.entries()) {
        assert.ok(Math.hypot(t.fiducials[i].x - fid.x, t.fiducials[i].y - fid.y) < 1.5, `fiducial ${i} snapped to ${JSON.stringify(t.fiducials[i])}, marker at ${JSON.stringify(fid)}`);
      }
      assert.deepEqual(t.fields.map((g) => [g.id, g.columns, g.rows, g.bubble_width, g.system_label]), [["roll", 4, 10, 22, "roll_number"], ["paper", 2, 10, 22, null]]);
      // The blank page went to storage as the reference image, named after the short name.
      const upload = [...f.standin.state.uploads.values()].find((u) => u.purpose === "answer_sheet_blank_page");
      assert.equal(upload.file_name, "MID-Ä1-blank.png");
      assert.equal(policy.blank_page.bytes.subarray(1, 4).toString(), "PNG");

      // The saved template and blank read a filled sheet of that design, shifted on the scan.
      const blankPath = await f.bridge.native("store_blank_page", { uuid: policy.uuid, base64Bytes: policy.blank_page.bytes.toString("base64") });
      const filled = path.join(dir, "filled.pdf");
      await f.bridge.native("scan_extract", { pdfPath: filled });
      const aligned = await f.bridge.native("scan_align", { pdfPath: filled, template: t });
      assert.ok(aligned.confidence > 0.75, `alignment ${JSON.stringify(aligned)}`);
      const read = await f.bridge.native("scan_decode", { pdfPath: filled, template: t, blankPath });
      assert.equal(read.blank_status, "used");
      assert.deepEqual(
        read.fields.map((x) => [x.field_id, x.value, x.flagged]),
        [["roll", "4071", false], ["paper", "29", false]],
        JSON.stringify(read.fields.map(({ field_id, value, confidence, flagged, reader }) => ({ field_id, value, confidence, flagged, reader }))),
      );

      // A scanning window for the new policy.
      await f.goto(WINDOW_PAGE);
      await page.getByText("Demo examination week").waitFor();
      await page.getByRole("button", { name: "Create" }).first().click();
      const form = page.getByTestId("scanning-window-drawer");
      await form.getByLabel("Name", { exact: true }).fill("Mid-term week");
      await form.getByLabel("Short Name").fill("MID-WEEK");
      await form.locator(".ant-select").filter({ hasText: "Select answer sheet format policies" }).click();
      await page.getByTitle("Mid-term sheet").click();
      await form.getByPlaceholder("Select from date").fill("2026-03-02");
      await form.getByPlaceholder("Select from date").press("Tab");
      await form.getByPlaceholder("Select to date").fill("2026-03-02");
      await form.getByPlaceholder("Select to date").press("Tab");
      await form.getByRole("button", { name: "Create" }).click();
      await form.getByText("From date must be before to date").waitFor();
      await form.getByText("To date must be after from date").waitFor();
      await form.getByPlaceholder("Select to date").fill("2026-03-09");
      await form.getByPlaceholder("Select to date").press("Tab");
      await form.locator(".ant-select").filter({ hasText: "Select employees" }).click();
      await page.getByText("EMP-002 · Examination cell").click();
      await page.keyboard.press("Escape");
      await f.shot("window-form-light");
      await form.getByRole("button", { name: "Create" }).click();
      await until("the window", () => f.standin.state.windows.length === 2);
      const w = f.standin.state.windows[1];
      assert.deepEqual([w.from_date, w.to_date, w.format_policies, w.allocations], ["2026-03-02", "2026-03-09", [policy.uuid], ["e0a1b2c3-0000-4000-8000-000000000002"]]);
    });
  });

  it("edits a stored policy in the dark theme: its template on the same sheet, and its window", async () => {
    await flow({ theme: "dark" }, async (f) => {
      const { page } = f;
      const demo = f.standin.state.policies[0];
      demo.template = {
        page_width: LAYOUT.width,
        page_height: LAYOUT.height,
        fiducials: LAYOUT.fiducials.map((p) => ({ id: p.id, x: p.x, y: p.y, error_zone: 40 })),
        fields: LAYOUT.grids.map((g) => ({ type: "digit_grid", id: g.id, columns: g.columns, rows: g.rows, bubble_width: g.bubble, top_left: bubbleCentre(g, 0, 0), bottom_right: bubbleCentre(g, g.columns - 1, g.rows - 1), labels: [], system_label: g.id === "roll" ? "roll_number" : null })),
        pages_to_mask: 1,
        b_copy: null,
      };
      demo.aggregation_field = "roll";
      await f.goto(POLICY_PAGE);
      await page.getByText("Demo answer sheet").waitFor();
      await f.shot("policy-list-dark");
      await page.getByRole("button", { name: "Edit" }).first().click();
      const drawer = page.getByTestId("format-policy-drawer");
      await drawer.getByText("4 fiducials, 2 bubble grids").waitFor();
      // An older record without total_sheets opens all the same, and says what was assumed.
      await drawer.getByTestId("template-notes").getByText("Total Sheets was not stored, so no minimum page count is set.").waitFor();
      await f.shot("policy-form-dark");
      // The stored template is edited and saved without a reference scan: the page size and the
      // blank page stay as stored.
      const blankBefore = demo.blank_page;
      await drawer.getByRole("button", { name: "Edit Template" }).click();
      const designer = page.getByTestId("template-designer");
      await designer.getByText(`No scan loaded · page ${LAYOUT.width}×${LAYOUT.height} px`).waitFor();
      await designer.getByTestId("fiducial-1").getByLabel("Error Zone (px)").fill("36");
      await f.shot("designer-stored-dark");
      await designer.getByRole("button", { name: "Save" }).click();
      await designer.waitFor({ state: "hidden" });
      await drawer.getByRole("button", { name: "Update" }).click();
      await drawer.waitFor({ state: "hidden" });
      assert.deepEqual(
        [demo.template.page_width, demo.template.page_height, demo.template.fiducials[0].error_zone, demo.template.fields.length, demo.blank_page],
        [LAYOUT.width, LAYOUT.height, 36, 2, blankBefore],
      );
      await page.getByRole("button", { name: "Edit" }).first().click();
      await drawer.getByText("4 fiducials, 2 bubble grids").waitFor();
      await drawer.getByRole("button", { name: "Edit Template" }).click();
      f.chosen = path.join(dir, "blank.pdf");
      await designer.getByRole("button", { name: "Select Scan PDF" }).click();
      await designer.getByText("4 of 4 fiducials placed · 2 of 2 grids mapped").waitFor();
      await designer.getByTestId("designer-canvas").waitFor({ state: "visible" });
      assert.equal(await designer.getByRole("button", { name: "Save" }).isDisabled(), false);
      await f.shot("designer-dark");
      // The designed template is a change: closing the form asks first, and "Stay" keeps it open.
      await designer.getByRole("button", { name: "Save" }).click();
      await page.locator(".ant-drawer-open .ant-drawer-close").click();
      await page.locator(".ant-modal-confirm-title", { hasText: "You have unsaved changes." }).waitFor();
      await page.getByRole("button", { name: "Stay" }).click();
      await drawer.getByText("4 fiducials, 2 bubble grids").waitFor();
      assert.match(new URL(page.url()).search, /action=edit/);

      // A scan of another size only to look: nothing moves until the person agrees, and closing
      // the designer asks before its changes are thrown away.
      const closeDesigner = () => page.locator(".ant-drawer-open .ant-drawer-close").last().click();
      await drawer.getByRole("button", { name: "Edit Template" }).click();
      f.chosen = path.join(dir, "half.pdf");
      await designer.getByRole("button", { name: "Select Scan PDF" }).click();
      await page.locator(".ant-modal-confirm-title", { hasText: "Rescale the template to this scan?" }).waitFor();
      await f.shot("designer-rescale-dark");
      await page.getByRole("button", { name: "Keep as drawn" }).click();
      await designer.getByTestId("designer-message").getByText(/Rescale the template to this scan, or load a scan of/).waitFor();
      assert.equal(await designer.getByRole("button", { name: "Save" }).isDisabled(), true);
      await closeDesigner();
      await page.locator(".ant-modal-confirm-title", { hasText: "Discard the changes to the template?" }).waitFor();
      await page.getByRole("button", { name: "Keep editing" }).click();
      await designer.getByText(/half\.pdf · \d+×\d+/).waitFor();
      await closeDesigner();
      await page.getByRole("button", { name: "Discard changes" }).click();
      await designer.waitFor({ state: "hidden" });
      await drawer.getByText("4 fiducials, 2 bubble grids").waitFor();
      await drawer.getByRole("button", { name: "Edit Template" }).click();
      await designer.getByText(`blank.pdf · ${LAYOUT.width}×${LAYOUT.height}`).waitFor();
      await designer.getByRole("button", { name: "Select Scan PDF" }).click();
      await page.locator(".ant-modal-confirm-btns").getByRole("button", { name: "Rescale" }).click();
      await designer.getByText(/its points were rescaled to match/).waitFor();
      assert.equal(await designer.getByRole("button", { name: "Save" }).isDisabled(), false);
      await designer.getByRole("button", { name: "Save" }).click();
      await designer.waitFor({ state: "hidden" });
      // Saved: closing again asks nothing.
      await drawer.getByRole("button", { name: "Edit Template" }).click();
      await closeDesigner();
      await designer.waitFor({ state: "hidden" });

      await f.goto(`${WINDOW_PAGE}?action=edit&uuid=${f.standin.state.windows[0].uuid}`);
      const form = page.getByTestId("scanning-window-drawer");
      await form.getByText("Demo answer sheet").waitFor();
      await form.getByText("Demo Examiner (EMP-001)").waitFor();
      await f.shot("window-form-dark");
    });
  });
});
