// Row labels as tags: a comma or Enter ends one; never more than the grid has rows.
import { Flex, Input, Tag } from "antd";
import { useState } from "react";
import { addLabel, type GridEntry } from "@/rules/templateDesign";

export function RowLabels({ grid, onChange }: { grid: GridEntry; onChange: (labels: string[]) => void }) {
  const [text, setText] = useState("");
  const commit = (value: string) => {
    let labels = grid.labels;
    for (const part of value.split(",")) labels = addLabel({ ...grid, labels }, part);
    onChange(labels);
    setText("");
  };
  const full = grid.labels.length >= grid.rows;
  return (
    <Flex wrap gap={4} align="center">
      {grid.labels.map((l, i) => (
        <Tag key={`${i}:${l}`} closable style={{ marginInlineEnd: 0 }} onClose={() => onChange(grid.labels.filter((_, j) => j !== i))}>
          {l}
        </Tag>
      ))}
      <Input
        size="small"
        variant="borderless"
        disabled={full}
        placeholder={full ? "" : "Type a value, press Enter"}
        value={text}
        style={{ flex: 1, minWidth: 120, padding: 0 }}
        onChange={(e) => {
          const v = e.target.value;
          if (v.includes(",")) commit(v);
          else setText(v);
        }}
        onPressEnter={() => commit(text)}
        data-testid="row-labels"
      />
    </Flex>
  );
}
