// The zoom of a page shown for review.
export const ZOOM_MIN = 0.25;
export const ZOOM_MAX = 3;
export const ZOOM_STEP = 0.25;
export const JUMP_ZOOM = 1.75;

export const stepZoom = (zoom: number, direction: 1 | -1): number =>
  Math.min(ZOOM_MAX, Math.max(ZOOM_MIN, Math.round((zoom + direction * ZOOM_STEP) * 100) / 100));
