// Under the scan: which scan is shown, what a click will place, and how far the design has come.
import { Flex, Typography, theme as antdTheme } from "antd";
import type { DesignerState } from "@/rules/designerState";
import { pageSize } from "@/rules/templateDesign";
import { fileNameOf, placementPrompt, progressText } from "@/rules/templateDrawing";

export function DesignStatusBar({ state, loaded }: { state: DesignerState; loaded: boolean }) {
  const { token } = antdTheme.useToken();
  const { model, pdfPath, target, detecting } = state;
  const prompt = placementPrompt(model, target, detecting !== null);
  const page = pageSize(model);
  const scan = loaded ? `${fileNameOf(pdfPath)} · ${model.image.width}×${model.image.height}` : page ? `No scan loaded · page ${page.width}×${page.height} px` : "No scan loaded";
  return (
    <Flex gap={16} align="center" wrap style={{ padding: "6px 12px", borderTop: `1px solid ${token.colorBorderSecondary}`, fontSize: 12 }} data-testid="designer-status">
      <Typography.Text type="secondary" style={{ fontSize: 12 }}>
        {scan}
      </Typography.Text>
      {prompt && <Typography.Text style={{ color: "#d98a00", fontSize: 12, fontWeight: 600 }}>{prompt}</Typography.Text>}
      <span style={{ flex: 1 }} />
      <Typography.Text type="secondary" style={{ fontSize: 12 }}>
        {progressText(model)}
      </Typography.Text>
    </Flex>
  );
}
