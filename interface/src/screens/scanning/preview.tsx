// The first page of a filed copy as a picture (from the shared page-preview cache).
import { Spin } from "antd";
import { itemFiles } from "@/native/itemFolder";
import { usePagePreview } from "@/screens/review/PageView";

export const copyPdfPath = (c: { dir: string; itemName: string }) => itemFiles(c.dir, c.itemName).pdf;

export function PagePicture({ pdfPath, alt, width }: { pdfPath: string; alt: string; width?: string }) {
  const preview = usePagePreview(pdfPath);
  if (preview.state === "ready") return <img src={preview.url} alt={alt} style={width ? { width } : undefined} />;
  if (preview.state === "failed") return <span className="thumb-empty">No preview</span>;
  return (
    <span className="thumb-empty" role="status">
      <Spin size="small" /> Drawing page 1…
    </span>
  );
}
