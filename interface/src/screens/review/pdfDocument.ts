// Opens scanned PDFs for drawing: the renderer's worker comes from the bundle, no font program is
// evaluated as script, and nothing but page content is drawn (no forms, links or other annotations).
import { AnnotationMode, GlobalWorkerOptions, getDocument, type PDFDocumentProxy } from "pdfjs-dist";
import workerUrl from "pdfjs-dist/build/pdf.worker.min.mjs?url";

GlobalWorkerOptions.workerSrc = workerUrl;

export const PDF_OPTIONS = { isEvalSupported: false, enableXfa: false } as const;

export function openPdf(bytes: Uint8Array): Promise<PDFDocumentProxy> {
  return getDocument({ data: bytes, ...PDF_OPTIONS }).promise;
}

export async function drawPage(pdf: PDFDocumentProxy, pageNumber: number, scale: number, canvas: HTMLCanvasElement): Promise<void> {
  const page = await pdf.getPage(pageNumber);
  const viewport = page.getViewport({ scale });
  canvas.width = Math.floor(viewport.width);
  canvas.height = Math.floor(viewport.height);
  await page.render({ canvas, viewport, annotationMode: AnnotationMode.DISABLE }).promise;
}
