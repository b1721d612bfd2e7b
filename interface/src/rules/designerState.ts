// Everything the template designer holds besides the reference image, and the events that move it:
// one place decides what a click, a snap reply or a new scan does to the design. No React here.
import { addFiducial, clearEntries, updateFiducial, updateGrid, type Corner, type DesignModel, type Pt, type Target } from "./templateDesign";
import { adoptImage, dropImage, rescaleToImage } from "./templateFrame";
import { fitZoom, stepZoom } from "./templateDrawing";

export const NO_MARKER = "No marker detected nearby — used your click position instead.";
export const DETECTION_FAILED = "Detection failed, used raw click: ";

export interface DesignerState {
  model: DesignModel;
  // The reference scan's path; empty while none is chosen.
  pdfPath: string;
  target: Target;
  // The fiducial whose marker is being looked for.
  detecting: number | null;
  message: string | null;
  zoom: number;
}

export type DesignerEvent =
  | { type: "edit"; change: (m: DesignModel) => DesignModel }
  | { type: "addFiducial" }
  | { type: "clear" }
  | { type: "aim"; target: Target }
  | { type: "zoom"; direction: 1 | -1 }
  | { type: "fit"; spaceWidth: number }
  | { type: "scanChosen"; pdfPath: string }
  | { type: "scanForgotten" }
  | { type: "imageLoaded"; width: number; height: number }
  | { type: "rescale" }
  | { type: "cornerPlaced"; key: number; corner: Corner; point: Pt }
  | { type: "snapStarted"; key: number }
  | { type: "snapAnswered"; request: SnapRequest; outcome: SnapOutcome }
  | { type: "restore"; model: DesignModel; pdfPath: string };

export const initialDesigner = (model: DesignModel): DesignerState => ({ model, pdfPath: "", target: null, detecting: null, message: null, zoom: 1 });

// Points can be placed once a scan is shown that carries them.
export const canPlace = (s: DesignerState) => s.pdfPath !== "" && s.model.image.width > 0 && s.model.frameRefusal === null;

export function designerEvent(s: DesignerState, e: DesignerEvent): DesignerState {
  switch (e.type) {
    case "edit":
      return { ...s, model: e.change(s.model) };
    case "addFiducial": {
      const [model, key] = addFiducial(s.model);
      return { ...s, model, target: canPlace(s) ? { kind: "fiducial", key } : s.target };
    }
    case "clear":
      return { ...s, model: clearEntries(s.model), target: null };
    case "aim":
      return { ...s, target: e.target };
    case "zoom":
      return { ...s, zoom: stepZoom(s.zoom, e.direction) };
    case "fit":
      return { ...s, zoom: fitZoom(e.spaceWidth, s.model.image.width) };
    case "scanChosen":
      return { ...s, pdfPath: e.pdfPath, model: dropImage(s.model), message: null, target: null };
    case "scanForgotten":
      return { ...s, pdfPath: "", model: dropImage(s.model), target: null, message: null };
    case "imageLoaded": {
      const adopted = adoptImage(s.model, e.width, e.height);
      return { ...s, model: adopted.model, message: adopted.message ?? s.message };
    }
    case "rescale": {
      const applied = rescaleToImage(s.model);
      return { ...s, model: applied.model, message: applied.message ?? s.message };
    }
    case "cornerPlaced":
      return { ...s, model: updateGrid(s.model, e.key, { [e.corner]: e.point }), target: null };
    case "snapStarted":
      return { ...s, detecting: e.key, target: null };
    case "snapAnswered": {
      const applied = applySnap(s.model, s.pdfPath, e.request, e.outcome);
      const settled = { ...s, detecting: null };
      return applied ? { ...settled, model: applied.model, message: applied.message } : settled;
    }
    case "restore":
      return { ...s, model: e.model, pdfPath: e.pdfPath, target: null, message: null };
  }
}

// A snap request remembers which fiducial and which reference it was made for; its reply is kept
// only while both are still there.
export interface SnapRequest {
  key: number;
  pdfPath: string;
  click: Pt;
}

export type SnapOutcome = { kind: "point"; point: Pt | null } | { kind: "error"; error: string };

export function applySnap(m: DesignModel, currentPath: string, req: SnapRequest, outcome: SnapOutcome): { model: DesignModel; message: string | null } | null {
  if (req.pdfPath !== currentPath || !m.fiducials.some((f) => f.key === req.key)) return null;
  if (outcome.kind === "error") return { model: updateFiducial(m, req.key, { point: req.click }), message: DETECTION_FAILED + outcome.error };
  if (!outcome.point) return { model: updateFiducial(m, req.key, { point: req.click }), message: NO_MARKER };
  return { model: updateFiducial(m, req.key, { point: { x: outcome.point.x, y: outcome.point.y } }), message: null };
}

