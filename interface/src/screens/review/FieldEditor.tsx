// One read field in the review: its cells, the choices a double mark leaves, and the value box.
import { Input, Radio, Space, Typography, theme } from "antd";
import type { FieldResult } from "@/native/scanning";
import type { SessionTemplate } from "@/service/records";
import { fieldWidth, missingColumns, setDigit, typedValue } from "@/rules/acceptRule";
import { fieldDisplayName, fieldProblems } from "@/rules/review";

interface Props {
  field: FieldResult;
  template: SessionTemplate | null;
  value: string;
  onChange?: (value: string) => void;
}

export function FieldEditor({ field, template, value, onChange }: Props) {
  const { token } = theme.useToken();
  const name = fieldDisplayName(template, field.field_id);
  const width = fieldWidth(template, field);
  const problems = fieldProblems(template, field);
  const problemColumns = new Set(problems.map((p) => p.column));
  const missing = new Set(missingColumns(value, width).map((c) => c - 1));
  const chars = [...value];
  const confidence = typeof field.confidence === "number" && Number.isFinite(field.confidence) ? Math.round(field.confidence * 100) : null;
  const readOnly = !onChange;

  return (
    <div data-testid={`field-${field.field_id}`} style={{ padding: "10px 0", borderTop: `1px solid ${token.colorBorderSecondary}` }}>
      <Space style={{ justifyContent: "space-between", width: "100%" }}>
        <Typography.Text strong>{name}</Typography.Text>
        <Typography.Text type={field.flagged ? "warning" : "secondary"}>{confidence === null ? "—" : `${confidence}%`}</Typography.Text>
      </Space>
      <div style={{ display: "flex", gap: 4, margin: "6px 0", flexWrap: "wrap" }}>
        {Array.from({ length: width }, (_, i) => {
          const c = chars[i];
          const hot = problemColumns.has(i) || missing.has(i);
          return (
            <span
              key={i}
              data-testid="digit-cell"
              style={{
                width: 26,
                height: 30,
                display: "inline-flex",
                alignItems: "center",
                justifyContent: "center",
                fontFamily: "ui-monospace, monospace",
                fontSize: 16,
                borderRadius: 4,
                border: `1px solid ${hot ? token.colorWarningBorder : token.colorBorder}`,
                background: hot ? token.colorWarningBg : token.colorBgContainer,
                color: hot ? token.colorWarningText : token.colorText,
              }}
            >
              {c === undefined || missing.has(i) ? "?" : c}
            </span>
          );
        })}
      </div>
      {problems.map((p) =>
        p.kind === "double" ? (
          <div key={p.column} style={{ margin: "4px 0" }}>
            <Typography.Text>Column {p.column + 1} is </Typography.Text>
            <Radio.Group
              size="small"
              optionType="button"
              disabled={readOnly}
              value={chars[p.column]}
              onChange={(e) => onChange?.(setDigit(value, width, p.column, e.target.value))}
              options={p.candidates.map((c) => ({ label: c.label, value: c.label }))}
            />
          </div>
        ) : (
          <Typography.Paragraph key={p.column} type="secondary" style={{ margin: "4px 0" }}>
            Column {p.column + 1} has nothing marked. Type the digit below if you can read it.
          </Typography.Paragraph>
        ),
      )}
      <Input
        aria-label={`${name} value`}
        value={value}
        readOnly={readOnly}
        maxLength={width}
        status={field.flagged ? "warning" : undefined}
        onChange={(e) => onChange?.(typedValue(e.target.value, width))}
        style={{ fontFamily: "ui-monospace, monospace", letterSpacing: 2 }}
      />
    </div>
  );
}
