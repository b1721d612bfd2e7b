// The list query of tables and choice lists, run over in-memory rows. Only allow-listed fields may
// be filtered or sorted: the query is data, never code.
import { refuse } from "./reply.mjs";

function matches(row, rule, fields) {
  if (rule && Array.isArray(rule.rules)) return group(row, rule, fields);
  const { field, operator, value } = rule ?? {};
  if (!fields.includes(field)) refuse(400, { filters: [`Unknown field ${String(field)}.`] });
  const have = row[field];
  if (operator === "icontains") return String(have ?? "").toLowerCase().includes(String(value ?? "").toLowerCase());
  if (operator === "in") {
    const wanted = Array.isArray(value) ? value : String(value ?? "").split(",").map((v) => v.trim()).filter(Boolean);
    return wanted.map(String).includes(String(have));
  }
  refuse(400, { filters: [`Unknown operator ${String(operator)}.`] });
}

function group(row, g, fields) {
  const rules = g.rules ?? [];
  if (!rules.length) return true;
  return g.combinator === "or" ? rules.some((r) => matches(row, r, fields)) : rules.every((r) => matches(row, r, fields));
}

export function runListQuery(rows, body, query, { fields, sortable = fields, defaultLimit = 10 }) {
  const page = Math.max(1, Number.parseInt(query.get("page") ?? "1", 10) || 1);
  const limit = Math.max(1, Number.parseInt(query.get("limit") ?? String(defaultLimit), 10) || defaultLimit);
  const filters = body?.filters ?? { combinator: "and", rules: [] };
  let out = rows.filter((r) => group(r, filters, fields));
  const sorts = Array.isArray(body?.sorts) ? body.sorts : [];
  for (const key of [...sorts].reverse()) {
    const down = String(key).startsWith("-");
    const field = down ? String(key).slice(1) : String(key);
    if (!sortable.includes(field)) refuse(400, { sorts: [`Cannot sort by ${field}.`] });
    out = [...out].sort((a, b) => {
      const x = a[field] ?? "";
      const y = b[field] ?? "";
      const c = x < y ? -1 : x > y ? 1 : 0;
      return down ? -c : c;
    });
  }
  return { rows: out.slice((page - 1) * limit, page * limit), count: out.length };
}

// Column metadata of a table (GET list/): the shape the interface's data table reads.
export function tableMeta(columns) {
  return { columns: columns.map(([key, title, sortable = true]) => ({ key, title, sortable })), filters: [], views: [] };
}
