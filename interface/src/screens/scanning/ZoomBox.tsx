// A zoomable box around pages: 25 % to 300 % in quarter steps, the percentage resets to 100 %.
import { ZoomInOutlined, ZoomOutOutlined } from "@ant-design/icons";
import { Button, Flex } from "antd";
import { useState } from "react";
import { zoomStep } from "@/rules/duplicateView";

export function ZoomBox({ children }: { children: (zoom: number) => React.ReactNode }) {
  const [zoom, setZoom] = useState(1);
  return (
    <div className="zoom-box">
      <Flex gap={4} align="center" className="zoom-bar">
        <Button size="small" icon={<ZoomOutOutlined />} aria-label="Zoom out" onClick={() => setZoom((z) => zoomStep(z, -0.25, 0.25, 3))} />
        <Button size="small" aria-label="Reset zoom" onClick={() => setZoom(1)}>
          {Math.round(zoom * 100)}%
        </Button>
        <Button size="small" icon={<ZoomInOutlined />} aria-label="Zoom in" onClick={() => setZoom((z) => zoomStep(z, 0.25, 0.25, 3))} />
      </Flex>
      <div className="zoom-area">{children(zoom)}</div>
    </div>
  );
}
