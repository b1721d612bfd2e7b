// Every page of a downloaded PDF drawn one below the other.
import { Typography } from "antd";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { useCallback, useEffect, useRef, useState } from "react";
import { drawPage, openPdf } from "@/screens/review/pdfDocument";

function PageCanvas({ pdf, n, scale, total, onDrawError }: { pdf: PDFDocumentProxy; n: number; scale: number; total: number; onDrawError(e: unknown): void }) {
  const ref = useRef<HTMLCanvasElement>(null);
  const [drawn, setDrawn] = useState<number | null>(null);
  useEffect(() => {
    if (ref.current) drawPage(pdf, n, scale, ref.current).then(() => setDrawn(scale), onDrawError);
  }, [pdf, n, scale, onDrawError]);
  return (
    <figure className="pdf-page" data-drawn={drawn === scale || undefined}>
      <canvas ref={ref} />
      <figcaption>
        Page {n} of {total}
      </figcaption>
    </figure>
  );
}

export interface PdfPagesProps {
  bytes: Uint8Array;
  scale: number;
  openFailed: string;
  drawFailed: string;
  logTag?: string;
  onPages?(n: number): void;
}

export function PdfPages({ bytes, scale, openFailed, drawFailed, logTag, onPages }: PdfPagesProps) {
  const [opened, setOpened] = useState<{ bytes: Uint8Array; pdf: PDFDocumentProxy | null } | null>(null);
  const pdf = opened?.bytes === bytes ? opened.pdf : null;
  const failure = opened?.bytes === bytes && !opened.pdf ? openFailed : null;
  const pagesCallback = useRef(onPages);
  useEffect(() => {
    pagesCallback.current = onPages;
  });
  useEffect(() => {
    let live = true;
    let doc: PDFDocumentProxy | null = null;
    openPdf(bytes).then(
      (d) => {
        doc = d;
        if (!live) return void d.destroy();
        setOpened({ bytes, pdf: d });
        pagesCallback.current?.(d.numPages);
      },
      (e) => {
        if (logTag) console.error(`${logTag} failed to open pdf:`, e);
        if (live) setOpened({ bytes, pdf: null });
      },
    );
    return () => {
      live = false;
      void doc?.destroy();
    };
  }, [bytes, logTag]);
  const [drawError, setDrawError] = useState(false);
  const onDrawError = useCallback(() => setDrawError(true), []);
  if (failure) return <Typography.Text type="secondary">{failure}</Typography.Text>;
  if (!pdf) return null;
  return (
    <div className="pdf-pages">
      {drawError && <Typography.Text type="danger">{drawFailed}</Typography.Text>}
      {Array.from({ length: pdf.numPages }, (_, i) => (
        <PageCanvas key={i} pdf={pdf} n={i + 1} scale={scale} total={pdf.numPages} onDrawError={onDrawError} />
      ))}
    </div>
  );
}
