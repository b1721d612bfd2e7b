// Pages 2 to n of a scanned PDF, drawn by the PDF renderer as each one scrolls into view.
import { Typography } from "antd";
import type { PDFDocumentProxy } from "pdfjs-dist";
import { useEffect, useRef, useState } from "react";
import { readFileBase64 } from "@/native/scanning";
import { base64ToBytes } from "@/service/storage";
import { drawPage, openPdf } from "./pdfDocument";

const PAGE_SCALE = 1.5;

type Loaded = { state: "loading" } | { state: "failed" } | { state: "ready"; pdf: PDFDocumentProxy };

function PageCanvas({ pdf, number, width }: { pdf: PDFDocumentProxy; number: number; width: number }) {
  const canvas = useRef<HTMLCanvasElement>(null);
  const [failed, setFailed] = useState(false);
  useEffect(() => {
    const el = canvas.current;
    if (!el) return;
    let drawn = false;
    const observer = new IntersectionObserver((entries) => {
      if (drawn || !entries.some((e) => e.isIntersecting)) return;
      drawn = true;
      observer.disconnect();
      drawPage(pdf, number, PAGE_SCALE, el).catch(() => setFailed(true));
    }, { rootMargin: "400px" });
    observer.observe(el);
    return () => observer.disconnect();
  }, [pdf, number]);
  return (
    <div style={{ marginTop: 16 }}>
      <Typography.Text type="secondary">
        Page {number} of {pdf.numPages}
      </Typography.Text>
      {failed ? (
        <Typography.Text type="danger" style={{ display: "block" }}>Could not show this page.</Typography.Text>
      ) : (
        <canvas ref={canvas} data-testid="other-page" style={{ display: "block", width, minHeight: 40, background: "white" }} />
      )}
    </div>
  );
}

export function RemainingPages({ pdfPath, width }: { pdfPath: string; width: number }) {
  const [loaded, setLoaded] = useState<{ path: string; value: Loaded }>({ path: pdfPath, value: { state: "loading" } });
  useEffect(() => {
    let live = true;
    let opened: PDFDocumentProxy | null = null;
    readFileBase64(pdfPath)
      .then((b64) => openPdf(base64ToBytes(b64)))
      .then(
        (pdf) => {
          opened = pdf;
          if (live) setLoaded({ path: pdfPath, value: { state: "ready", pdf } });
          else void pdf.destroy();
        },
        (e) => {
          console.error("[RemainingPages] failed to load pdf:", e);
          if (live) setLoaded({ path: pdfPath, value: { state: "failed" } });
        },
      );
    return () => {
      live = false;
      void opened?.destroy();
    };
  }, [pdfPath]);
  const value = loaded.path === pdfPath ? loaded.value : { state: "loading" as const };
  if (value.state === "loading") return <Typography.Text type="secondary" style={{ display: "block", padding: 12 }}>Loading the other pages…</Typography.Text>;
  if (value.state === "failed") return <Typography.Text type="danger" style={{ display: "block", padding: 12 }}>Could not show the other pages.</Typography.Text>;
  const numbers = Array.from({ length: Math.max(0, value.pdf.numPages - 1) }, (_, i) => i + 2);
  return (
    <div data-testid="remaining-pages" style={{ paddingBottom: 12 }}>
      {numbers.map((n) => (
        <PageCanvas key={n} pdf={value.pdf} number={n} width={width} />
      ))}
    </div>
  );
}
