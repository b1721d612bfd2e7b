// The reference scan: the first page's image from the native side becomes the page size and the
// blank page; a scan of the same sheet at another size asks, once, whether to rescale.
import { useQuery } from "@tanstack/react-query";
import { App } from "antd";
import { useEffect, useRef, useState, type Dispatch } from "react";
import { dialog, getPagePreview } from "@/native";
import type { DesignerEvent, DesignerState } from "@/rules/designerState";
import { canRescale } from "@/rules/templateFrame";

export type ReferenceScan = ReturnType<typeof useReferenceScan>;

export function useReferenceScan({ pdfPath, model }: DesignerState, dispatch: Dispatch<DesignerEvent>, onBlankPageChange: (base64Png: string | null) => void) {
  const { modal } = App.useApp();
  const [image, setImage] = useState<HTMLImageElement | null>(null);
  const preview = useQuery({
    queryKey: ["digital-evaluation-page-preview", pdfPath],
    queryFn: () => getPagePreview(pdfPath),
    enabled: pdfPath !== "",
    staleTime: Infinity,
    retry: false,
  });

  useEffect(() => {
    if (!preview.data) return;
    let live = true;
    const img = new Image();
    img.onload = () => {
      if (!live) return;
      setImage(img);
      dispatch({ type: "imageLoaded", width: img.naturalWidth, height: img.naturalHeight });
      onBlankPageChange(preview.data);
    };
    img.src = `data:image/png;base64,${preview.data}`;
    return () => {
      live = false;
    };
    // The host's callback may change identity on every render; the image changes only with the data.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [preview.data]);

  const asked = useRef("");
  const rescalable = canRescale(model);
  const shown = `${pdfPath}:${model.image.width}×${model.image.height}`;
  useEffect(() => {
    if (!image || !rescalable || asked.current === shown) return;
    asked.current = shown;
    const { frame, image: size } = model;
    modal.confirm({
      title: "Rescale the template to this scan?",
      content: `This scan is ${size.width}×${size.height} px; the template was drawn on ${frame!.width}×${frame!.height} px. Rescaling moves every point, error zone and bubble width onto this scan.`,
      okText: "Rescale",
      cancelText: "Keep as drawn",
      onOk: () => dispatch({ type: "rescale" }),
    });
    // Asked once per loaded image; the model is read as it is when the image arrives.
    // eslint-disable-next-line react-hooks/exhaustive-deps
  }, [image, rescalable, shown]);

  async function choose() {
    const chosen = await dialog.open({ filters: [{ name: "PDF", extensions: ["pdf"] }] }).catch(() => null);
    if (!chosen) return;
    setImage(null);
    dispatch({ type: "scanChosen", pdfPath: chosen });
  }

  function forget() {
    setImage(null);
    dispatch({ type: "scanForgotten" });
    onBlankPageChange(null);
  }

  // Back to a kept scan: its image is shown again, and a question about it may be asked again.
  function restore(kept: HTMLImageElement | null) {
    asked.current = "";
    setImage(kept);
  }

  return { preview, image, loaded: pdfPath !== "" && image !== null && model.image.width > 0, choose, forget, restore };
}
