// Searchable choice lists of the set-up forms: which query a search or a page sends, whether more
// pages remain, and the shapes of the two look-ups of chosen identifiers.
import { ruleId, selectedRequest, type ListRequest, type Rule } from "./listQuery";

export const CHOICE_PAGE_ROWS = 10;
export const SEARCH_DEBOUNCE_MS = 500;

export function morePages(page: number, count: number): boolean {
  return page < Math.ceil(count / CHOICE_PAGE_ROWS);
}

// Policies: an "and" group holding an "or" group of label matches (empty while nothing is typed).
export function policyChoiceRequest(page: number, search: string): ListRequest {
  const rules: Rule[] = search ? [{ id: ruleId(), field: "label", operator: "icontains", value: search }] : [];
  return { query: { page }, body: { fields: [], filters: { id: ruleId("g"), combinator: "and", rules: rules.length ? [{ id: ruleId("g"), combinator: "or", rules }] : [] } } };
}

// Employees: an "or" group over code, label and designation.
export function employeeChoiceRequest(page: number, search: string): ListRequest {
  const rules: Rule[] = search ? ["code", "label", "display_designation"].map((field) => ({ id: ruleId(), field, operator: "icontains" as const, value: search })) : [];
  return { query: { page }, body: { fields: [], filters: { id: ruleId("g"), combinator: "or", rules } } };
}

// Chosen policies not among the loaded rows: the identifiers as a list, as many rows as asked.
export const chosenPoliciesRequest = (uuids: string[]) => selectedRequest(uuids);

// Chosen employees never seen: the identifiers as one comma-joined text, at least 10 rows.
export function chosenEmployeesRequest(uuids: string[]): ListRequest {
  const r = selectedRequest(uuids, true);
  return { ...r, query: { ...r.query, limit: Math.max(uuids.length, 10) } };
}

export interface EmployeeRow {
  uuid: string;
  label: string;
  code?: string | null;
  display_designation?: string | null;
  user_profile_image?: string | null;
}

export const employeeOptionLine = (e: EmployeeRow) => [e.code, e.display_designation].filter(Boolean).join(" · ");
export const employeeTagText = (e: EmployeeRow | undefined) => (e ? `${e.label} (${e.code ?? ""})` : "Loading…");

// Record dates stay "YYYY-MM-DD" texts; the range is valid only when from is strictly before to.
export function dateOrderError(from: string | undefined, to: string | undefined, which: "from" | "to"): string | null {
  if (!from || !to || from < to) return null;
  return which === "from" ? "From date must be before to date" : "To date must be after from date";
}
