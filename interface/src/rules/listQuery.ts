// The list query of tables and choice lists: page (and limit) in the address, filters, sorts and
// fields in the body. A table's first request is its "default" one: empty "and" group, no sorts,
// no fields; any change by the user makes later requests non-default.
export type Operator = "icontains" | "in";

export interface Rule {
  id: string;
  field: string;
  operator: Operator;
  value: unknown;
}

export interface RuleGroup {
  id: string;
  combinator: "and" | "or";
  rules: (Rule | RuleGroup)[];
}

export interface ListBody {
  fields: string[];
  filters: RuleGroup;
  sorts?: string[];
}

export interface ListRequest {
  query: { page: number; limit?: number; default?: boolean };
  body: ListBody;
}

export interface TableQueryState {
  page: number;
  limit: number;
  sorts: string[];
  filters: RuleGroup;
  fields: string[];
  changed: boolean;
}

let nextId = 0;
export function ruleId(prefix = "r"): string {
  nextId += 1;
  return `${prefix}-${nextId}`;
}

export function emptyGroup(combinator: "and" | "or" = "and"): RuleGroup {
  return { id: ruleId("g"), combinator, rules: [] };
}

export const PAGE_SIZES = [10, 20, 50, 100, 200] as const;

export function initialTableQuery(limit = 10): TableQueryState {
  return { page: 1, limit, sorts: [], filters: emptyGroup(), fields: [], changed: false };
}

export function tableRequest(s: TableQueryState): ListRequest {
  if (!s.changed) return { query: { page: s.page, limit: s.limit, default: true }, body: { fields: [], filters: s.filters, sorts: [] } };
  return { query: { page: s.page, limit: s.limit, default: false }, body: { fields: s.fields, filters: s.filters, sorts: s.sorts } };
}

// Sorting by one column; `order` null removes it.
export function sortBy(s: TableQueryState, key: string, order: "ascend" | "descend" | null): TableQueryState {
  return { ...s, page: 1, sorts: order === null ? [] : [order === "descend" ? `-${key}` : key], changed: true };
}

export function pageTo(s: TableQueryState, page: number, limit: number): TableQueryState {
  return { ...s, page: limit === s.limit ? page : 1, limit, changed: true };
}

// Choice lists: a label search, or the rows of chosen identifiers.
export function choiceRequest(page: number, search: string): ListRequest {
  const rules: Rule[] = search ? [{ id: ruleId(), field: "label", operator: "icontains", value: search }] : [];
  return { query: { page }, body: { fields: [], filters: { id: ruleId("g"), combinator: "and", rules } } };
}

export function selectedRequest(uuids: string[], asText = false): ListRequest {
  const value = asText ? uuids.join(",") : uuids;
  return {
    query: { page: 1, limit: uuids.length },
    body: { fields: [], filters: { id: ruleId("g"), combinator: "and", rules: [{ id: ruleId(), field: "uuid", operator: "in", value }] } },
  };
}

// Page sizes offered: the fixed ones, and the total count as "all rows".
export function pageSizeOptions(count: number): number[] {
  const sizes: number[] = [...PAGE_SIZES];
  if (count > 0 && !sizes.includes(count)) sizes.push(count);
  return sizes.sort((a, b) => a - b);
}

export const totalText = (count: number) => `Total ${count} ${count === 1 ? "item" : "items"}`;
