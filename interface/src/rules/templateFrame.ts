// The scan a template's points were placed on, and the reference scan shown now: a scan of another
// size carries the points only once the person agrees to rescale them. No React here.
import type { DesignModel, Pt, Size } from "./templateDesign";

const ASPECT_TOLERANCE = 0.02;

// A reference image has loaded. Points stay in the frame they were placed in: an image of the same
// size changes nothing; a rescan of the same sheet at another resolution could carry them, but
// only once the person agrees to rescale (`rescaleToImage`): a scan loaded only to look must not
// move a saved template; an image of other proportions cannot carry them at all. Until then the
// template is refused with the reason, or the entries are cleared, or a matching scan is loaded.
export function adoptImage(m: DesignModel, width: number, height: number): { model: DesignModel; message: string | null } {
  const image = { width, height };
  const hasPoints = m.fiducials.length > 0 || m.grids.length > 0;
  if (!m.frame || !hasPoints) return { model: { ...m, image, frame: image, frameRefusal: null }, message: null };
  const { width: fw, height: fh } = m.frame;
  if (fw === width && fh === height) return { model: { ...m, image, frameRefusal: null }, message: null };
  const reason = sameProportions(m.frame, image)
    ? `This scan is ${width}×${height} px, but the template was drawn on a scan of ${fw}×${fh} px. Rescale the template to this scan, or load a scan of ${fw}×${fh} px.`
    : `This scan is ${width}×${height} px, but the template was drawn on a scan of ${fw}×${fh} px, of other proportions. Load a scan of the same sheet, or Clear and draw the template again.`;
  return { model: { ...m, image, frameRefusal: reason }, message: reason };
}

function sameProportions(a: Size, b: Size): boolean {
  return Math.abs(b.width / a.width / (b.height / a.height) - 1) <= ASPECT_TOLERANCE;
}

// The shown scan is the same sheet at another resolution, and the points are still in the other's.
export function canRescale(m: DesignModel): boolean {
  if (!m.frame || m.image.width <= 0 || m.image.height <= 0) return false;
  if (m.frame.width === m.image.width && m.frame.height === m.image.height) return false;
  return sameProportions(m.frame, m.image);
}

// The person agreed: every point, zone and bubble width is converted into the shown scan's pixels.
export function rescaleToImage(m: DesignModel): { model: DesignModel; message: string | null } {
  if (!canRescale(m)) return { model: m, message: null };
  const { width: fw, height: fh } = m.frame!;
  const { width, height } = m.image;
  const sx = width / fw;
  const sy = height / fh;
  const scale = (p: Pt | null) => (p ? { x: p.x * sx, y: p.y * sy } : null);
  const model: DesignModel = {
    ...m,
    frame: { ...m.image },
    frameRefusal: null,
    fiducials: m.fiducials.map((f) => ({ ...f, point: scale(f.point), error_zone: f.error_zone * sx })),
    grids: m.grids.map((g) => ({ ...g, topLeft: scale(g.topLeft), bottomRight: scale(g.bottomRight), bubble_width: g.bubble_width * sx })),
  };
  return { model, message: `This scan is ${width}×${height} px; the template was drawn on ${fw}×${fh} px, so its points were rescaled to match.` };
}

// The reference image was forgotten (chip closed): the points stay in the scan they were placed on,
// whose size the template keeps until another scan loads.
export function dropImage(m: DesignModel): DesignModel {
  return { ...m, image: { width: 0, height: 0 }, frameRefusal: null };
}

