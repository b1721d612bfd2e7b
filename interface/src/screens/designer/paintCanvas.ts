// Paints the reference image and the draw plan on the designer's canvas, at the image's own size.
import type { Shape } from "@/rules/templateDrawing";

export function paintCanvas(canvas: HTMLCanvasElement, image: HTMLImageElement | null, shapes: Shape[]) {
  const ctx = canvas.getContext("2d");
  if (!ctx) return;
  ctx.clearRect(0, 0, canvas.width, canvas.height);
  if (image) ctx.drawImage(image, 0, 0);
  for (const s of shapes) {
    ctx.strokeStyle = s.colour;
    ctx.fillStyle = s.colour;
    ctx.setLineDash(s.kind === "circle" && s.dash ? s.dash : []);
    if (s.kind === "circle") {
      ctx.lineWidth = s.width;
      ctx.beginPath();
      ctx.arc(s.x, s.y, s.r, 0, Math.PI * 2);
      ctx.stroke();
    } else if (s.kind === "rect") {
      ctx.lineWidth = s.width;
      ctx.strokeRect(s.x, s.y, s.w, s.h);
    } else {
      ctx.font = s.font;
      ctx.fillText(s.text, s.x, s.y);
    }
  }
  ctx.setLineDash([]);
}
