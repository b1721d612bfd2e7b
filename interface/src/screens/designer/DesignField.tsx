// One labelled input of the designer's side column, its help in a tooltip.
import { InfoCircleOutlined } from "@ant-design/icons";
import { Tooltip, Typography } from "antd";
import type { ReactNode } from "react";

export function DesignField({ title, tip, children }: { title: string; tip?: string; children: ReactNode }) {
  return (
    <label style={{ display: "flex", flexDirection: "column", gap: 2, flex: 1, minWidth: 0 }}>
      <Typography.Text type="secondary" style={{ fontSize: 12 }}>
        {title}
        {tip && (
          <Tooltip title={tip}>
            <InfoCircleOutlined style={{ marginLeft: 4 }} />
          </Tooltip>
        )}
      </Typography.Text>
      {children}
    </label>
  );
}

// A whole-number input's value; an emptied input stays empty.
export const whole = (v: number | null) => (v === null ? null : Math.trunc(v));
