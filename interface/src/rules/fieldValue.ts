// Whether a typed value can be what a bubble grid reads: one row label per column, the labels
// being the field's own (its decimal row numbers when it has none). Labels may be longer than one
// character, so the value is split by trying each label in turn.
export interface FieldShape {
  columns: number;
  rows: number;
  labels?: string[] | null;
}

export function rowLabels(field: FieldShape): string[] {
  if (field.labels && field.labels.length) return field.labels;
  return Array.from({ length: Math.max(0, field.rows) }, (_, i) => String(i));
}

// The label of each column, or null when the value cannot be read as one label per column.
export function splitFieldValue(field: FieldShape, value: string): string[] | null {
  const labels = rowLabels(field).filter((l) => l.length > 0);
  const failed = new Set<string>();
  const walk = (at: number, column: number): string[] | null => {
    if (column === field.columns) return at === value.length ? [] : null;
    const memo = `${at}:${column}`;
    if (failed.has(memo)) return null;
    for (const l of labels) {
      if (!value.startsWith(l, at)) continue;
      const rest = walk(at + l.length, column + 1);
      if (rest) return [l, ...rest];
    }
    failed.add(memo);
    return null;
  };
  return walk(0, 0);
}
