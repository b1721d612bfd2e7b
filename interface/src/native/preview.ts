// The reading engine's page commands the template designer uses.
import { command } from "./bridge";

export interface MarkerPoint {
  x: number;
  y: number;
}

// Base64 text of a PNG of the first page's embedded image, at full size.
export const getPagePreview = (pdfPath: string) => command<string>("get_page_preview", { pdfPath });

// The nearest printed marker's centre within searchRadius page pixels, or null.
export const refineMarkerPoint = (pdfPath: string, x: number, y: number, searchRadius: number) =>
  command<MarkerPoint | null>("refine_marker_point", { pdfPath, x, y, searchRadius });
