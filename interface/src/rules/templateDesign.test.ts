import { describe, expect, it } from "vitest";
import { splitFieldValue } from "./fieldValue";
import { applySnap, designerEvent, initialDesigner, NO_MARKER } from "./designerState";
import { addFiducial, addGrid, assemble, clearEntries, emptyModel, fromPolicyTemplate, removeFiducial, setBCopy, templateProblems, updateFiducial, updateGrid, type DesignModel } from "./templateDesign";
import { bubbleCentres, clickToImage, drawPlan, fitZoom, stepZoom } from "./templateDrawing";
import { adoptImage, canRescale, rescaleToImage } from "./templateFrame";

// A complete design on a 1000 x 1400 reference: three placed fiducials, one mapped grid.
function complete(): DesignModel {
  let m = adoptImage(emptyModel(), 1000, 1400).model;
  for (const p of [{ x: 50, y: 60 }, { x: 950, y: 60 }, { x: 50, y: 1340 }]) {
    const [next, key] = addFiducial(m);
    m = updateFiducial(next, key, { point: p });
  }
  m = addGrid(m);
  return updateGrid(m, m.grids[0]!.key, { id: "roll", columns: 3, topLeft: { x: 200, y: 300 }, bottomRight: { x: 260, y: 570 } });
}

describe("assembling a template", () => {
  it("gives the service's template from a complete design", () => {
    const t = assemble(updateGrid(complete(), complete().grids[0]!.key, { labels: ["0", "1"], system_label: "roll_number" }));
    expect(t).toEqual({
      page_width: 1000,
      page_height: 1400,
      fiducials: [
        { id: "fid_1", x: 50, y: 60, error_zone: 40 },
        { id: "fid_2", x: 950, y: 60, error_zone: 40 },
        { id: "fid_3", x: 50, y: 1340, error_zone: 40 },
      ],
      fields: [{ type: "digit_grid", id: "roll", columns: 3, rows: 10, bubble_width: 30, top_left: { x: 200, y: 300 }, bottom_right: { x: 260, y: 570 }, labels: ["0", "1"], system_label: "roll_number" }],
      pages_to_mask: 1,
      total_sheets: null,
      b_copy: null,
    });
  });

  const g = (m: DesignModel) => m.grids[0]!.key;
  const cases: [string, (m: DesignModel) => DesignModel, string][] = [
    ["no scan and no stored page size", (m) => ({ ...m, image: { width: 0, height: 0 }, frame: null }), "Load a reference scan."],
    ["no scan to place a new fiducial on", (m) => ({ ...addFiducial(m)[0], image: { width: 0, height: 0 } }), "Load a reference scan."],
    ["two fiducials", (m) => removeFiducial(m, m.fiducials[2]!.key), "Add at least 3 fiducials."],
    ["an unplaced fiducial", (m) => addFiducial(m)[0], "Place every fiducial."],
    ["no grid", (m) => ({ ...m, grids: [] }), "Add a bubble grid."],
    ["a grid without its bottom-right", (m) => updateGrid(m, g(m), { bottomRight: null }), "Place both corners of roll."],
    ["an empty grid id", (m) => updateGrid(m, g(m), { id: "" }), "Every bubble grid needs a Field ID."],
    ["two grids with one id", (m) => updateGrid(addGrid(m), addGrid(m).grids[1]!.key, { id: "roll", topLeft: { x: 1, y: 1 }, bottomRight: { x: 2, y: 2 } }), 'Two bubble grids share the Field ID "roll".'],
    ["more labels than rows", (m) => updateGrid(m, g(m), { rows: 2, labels: ["A", "B", "C"] }), "roll has more row labels than rows."],
    ["pages to mask 0", (m) => ({ ...m, pages_to_mask: 0 }), "Pages to Mask must be a whole number of at least 1."],
    ["pages to mask missing", (m) => ({ ...m, pages_to_mask: null }), "Pages to Mask must be a whole number of at least 1."],
    ["B copy fraction 0", (m) => ({ ...setBCopy(m, true), b_copy: { ...setBCopy(m, true).b_copy!, pages_to_mask: 0 } }), "Mask Fraction must be above 0 and at most 1."],
    ["B copy without pages per copy", (m) => ({ ...setBCopy(m, true), b_copy: { ...setBCopy(m, true).b_copy!, pages_per_b_copy: null } }), "Pages per B Copy must be a whole number of at least 1."],
    ["zero columns", (m) => updateGrid(m, g(m), { columns: 0 }), "roll needs at least 1 column and 1 row."],
    ["a bubble width of 0", (m) => updateGrid(m, g(m), { bubble_width: 0 }), "roll needs a bubble width above 0."],
    ["an error zone of 0", (m) => updateFiducial(m, m.fiducials[0]!.key, { error_zone: 0 }), "Every fiducial needs an error zone above 0."],
  ];
  it.each(cases)("refuses %s", (_name, change, problem) => {
    const m = change(complete());
    expect(assemble(m)).toBeNull();
    expect(templateProblems(m)).toContain(problem);
  });

  it("sends total sheets 0 as null, and B copy only while switched on, keeping its values", () => {
    expect(assemble({ ...complete(), total_sheets: 0 })?.total_sheets).toBeNull();
    const on = setBCopy(complete(), true);
    expect(on.b_copy).toEqual({ pages_to_mask: 0.5, mask_position: "top", pages_per_b_copy: 1 });
    expect(assemble(on)?.b_copy).toEqual({ pages_to_mask: 0.5, mask_position: "top", pages_per_b_copy: 1 });
    const off = setBCopy({ ...on, b_copy: { ...on.b_copy!, mask_position: "bottom" } }, false);
    expect(assemble(off)?.b_copy).toBeNull();
    expect(setBCopy(off, true).b_copy?.mask_position).toBe("bottom");
  });

  it("names a new fiducial by the count, so removing fid_1 then adding repeats fid_2", () => {
    let m = addFiducial(addFiducial(emptyModel())[0])[0];
    m = removeFiducial(m, m.fiducials[0]!.key);
    m = addFiducial(m)[0];
    expect(m.fiducials.map((f) => f.id)).toEqual(["fid_2", "fid_2"]);
    expect(new Set(m.fiducials.map((f) => f.key)).size).toBe(2);
  });
});

describe("opening a stored template", () => {
  it("reads text numbers, counts a failed number as 0 and pages to mask 0 as 1", () => {
    const m = fromPolicyTemplate({
      page_width: "850",
      page_height: 1100,
      fiducials: [{ id: "a", x: "12.5", y: "oops", error_zone: 30 }],
      fields: [{ type: "digit_grid", id: "q", columns: 2, rows: 10, bubble_width: "20", top_left: { x: 1, y: 2 }, bottom_right: { x: 3, y: 4 } }],
      pages_to_mask: 0,
    });
    expect(m.fiducials[0]!.point).toEqual({ x: 12.5, y: 0 });
    expect(m.grids[0]!).toMatchObject({ bubble_width: 20, labels: [], system_label: null });
    expect(m.pages_to_mask).toBe(1);
    expect(m.frame).toEqual({ width: 850, height: 1100 });
    expect(m.image).toEqual({ width: 0, height: 0 });
    expect(assemble(m)).toBeNull();
  });
});

describe("the reference frame of the points", () => {
  const stored = () => fromPolicyTemplate(assemble(complete()));

  it("saves a stored template without a scan, at the page size it was drawn on", () => {
    const m = stored();
    expect(m.image).toEqual({ width: 0, height: 0 });
    expect(assemble(m)).toEqual(assemble(complete()));
  });

  it("goes back to the stored template, and says nothing more of a scan of another size, once that scan is closed", () => {
    let s = designerEvent(initialDesigner(stored()), { type: "scanChosen", pdfPath: "/half.pdf" });
    s = designerEvent(s, { type: "imageLoaded", width: 500, height: 700 });
    expect([assemble(s.model), s.message]).toEqual([null, expect.stringMatching(/500×700 px/)]);
    s = designerEvent(s, { type: "scanForgotten" });
    expect([assemble(s.model), s.message]).toEqual([assemble(complete()), null]);
  });

  it("keeps points when the scan has the size they were drawn on", () => {
    const { model, message } = adoptImage(stored(), 1000, 1400);
    expect(message).toBeNull();
    expect(assemble(model)).toEqual(assemble(complete()));
  });

  it("rescales points, zones and bubble widths for a scan of the same sheet at another resolution, once asked to", () => {
    const looked = adoptImage(stored(), 2000, 2800);
    // Only looking at another scan moves nothing: the template waits for the person's word.
    expect(assemble(looked.model)).toBeNull();
    expect(looked.message).toMatch(/2000×2800 px.*1000×1400 px.*Rescale/);
    expect(canRescale(looked.model)).toBe(true);
    const { model, message } = rescaleToImage(looked.model);
    expect(message).toMatch(/rescaled/);
    expect(canRescale(model)).toBe(false);
    const t = assemble(model)!;
    expect(t.page_width).toBe(2000);
    expect(t.fiducials[1]!).toEqual({ id: "fid_2", x: 1900, y: 120, error_zone: 80 });
    expect(t.fields[0]!).toMatchObject({ bubble_width: 60, top_left: { x: 400, y: 600 }, bottom_right: { x: 520, y: 1140 } });
  });

  it("refuses a scan of other proportions with its reason, until cleared", () => {
    const { model } = adoptImage(stored(), 1400, 1000);
    expect(assemble(model)).toBeNull();
    expect(canRescale(model)).toBe(false);
    expect(templateProblems(model).join(" ")).toMatch(/1400×1000 px.*1000×1400 px/);
    const cleared = clearEntries(model);
    expect(cleared.frame).toEqual({ width: 1400, height: 1000 });
    expect(templateProblems(cleared)).not.toContain(model.frameRefusal);
  });
});

describe("snapping", () => {
  const req = (m: DesignModel) => ({ key: m.fiducials[0]!.key, pdfPath: "/a.pdf", click: { x: 10, y: 20 } });

  it("stores the marker, the click with a message on null or failure", () => {
    const m = complete();
    expect(applySnap(m, "/a.pdf", req(m), { kind: "point", point: { x: 11, y: 19 } })?.model.fiducials[0]!.point).toEqual({ x: 11, y: 19 });
    const none = applySnap(m, "/a.pdf", req(m), { kind: "point", point: null })!;
    expect([none.model.fiducials[0]!.point, none.message]).toEqual([{ x: 10, y: 20 }, NO_MARKER]);
    expect(applySnap(m, "/a.pdf", req(m), { kind: "error", error: "boom" })?.message).toBe("Detection failed, used raw click: boom");
  });

  it("drops a reply whose fiducial was removed or whose scan was replaced", () => {
    const m = complete();
    const r = req(m);
    const removed = removeFiducial(m, r.key);
    expect(applySnap(removed, "/a.pdf", r, { kind: "point", point: { x: 1, y: 1 } })).toBeNull();
    expect(applySnap(m, "/b.pdf", r, { kind: "point", point: { x: 1, y: 1 } })).toBeNull();
  });
});

describe("drawing and clicks", () => {
  it("puts every bubble of a one-column grid at the top-left x", () => {
    const xs = bubbleCentres({ columns: 1, rows: 3, topLeft: { x: 5, y: 0 }, bottomRight: { x: 50, y: 20 } }).map((p) => p.x);
    expect(xs).toEqual([5, 5, 5]);
  });

  it.each([
    [40, 16],
    [20, 10],
    [5, 10],
  ])("draws a fiducial with error zone %i as a square of half-size %i around its point", (zone, half) => {
    const m = updateFiducial(complete(), complete().fiducials[0]!.key, { error_zone: zone });
    const square = drawPlan(m, null).find((s) => s.kind === "rect");
    expect(square).toMatchObject({ x: 50 - half, y: 60 - half, w: 2 * half, h: 2 * half, width: 3 });
  });

  it("labels a grid with its id, two blanks and its size", () => {
    const texts = drawPlan(complete(), null).filter((s) => s.kind === "text").map((s) => (s as { text: string }).text);
    expect(texts).toContain("roll  3×10");
  });

  it.each([
    [0.5, 100, 50, { x: 200, y: 100 }],
    [2, 100, 50, { x: 50, y: 25 }],
  ])("converts a click at zoom %s", (zoom, cx, cy, want) => {
    const rect = { left: 0, top: 0, width: 1000 * zoom, height: 1400 * zoom };
    expect(clickToImage(cx, cy, rect, { width: 1000, height: 1400 })).toEqual(want);
  });

  it("zooms in tenths within 0.25 and 3", () => {
    expect([stepZoom(1, 1), stepZoom(0.3, -1), stepZoom(2.95, 1), stepZoom(0.7, -1)]).toEqual([1.1, 0.25, 3, 0.6]);
  });

  it.each([
    [940, 2480, 0.37],
    [940, 850, 1.1],
    [300, 2480, 0.25],
    [5000, 850, 3],
    [0, 850, 1],
    [940, 0, 1],
  ])("fits a space %i px wide to a scan %i px wide at zoom %s", (space, width, zoom) => {
    expect(fitZoom(space, width)).toBe(zoom);
  });
});

describe("values a grid can read", () => {
  it.each([
    [{ columns: 3, rows: 10 }, "042", ["0", "4", "2"]],
    [{ columns: 3, rows: 10 }, "04", null],
    [{ columns: 2, rows: 4, labels: ["A", "B", "C", "D"] }, "BD", ["B", "D"]],
    [{ columns: 2, rows: 4, labels: ["A", "B", "C", "D"] }, "12", null],
    [{ columns: 2, rows: 3, labels: ["1", "10", "0"] }, "100", ["10", "0"]],
  ])("%o reads %s", (field, value, want) => {
    expect(splitFieldValue(field, value)).toEqual(want);
  });
});
