import { describe, expect, it } from "vitest";
import { chosenEmployeesRequest, chosenPoliciesRequest, dateOrderError, employeeChoiceRequest, morePages, policyChoiceRequest } from "./choices";

const shape = (g: unknown): unknown => JSON.parse(JSON.stringify(g, (k, v) => (k === "id" ? undefined : v)));

describe("choice lists", () => {
  it("searches policies in an or group inside an and group, with no rule for empty text", () => {
    expect(shape(policyChoiceRequest(2, "Mid").body.filters)).toEqual({ combinator: "and", rules: [{ combinator: "or", rules: [{ field: "label", operator: "icontains", value: "Mid" }] }] });
    expect(shape(policyChoiceRequest(1, "").body.filters)).toEqual({ combinator: "and", rules: [] });
    expect(policyChoiceRequest(2, "x").query).toEqual({ page: 2 });
  });

  it("searches employees by code, label and designation", () => {
    expect((shape(employeeChoiceRequest(1, "ex").body.filters) as { rules: { field: string }[] }).rules.map((r) => r.field)).toEqual(["code", "label", "display_designation"]);
  });

  it("asks for chosen rows: policies as a list, employees as one text with at least 10 rows", () => {
    const p = chosenPoliciesRequest(["a", "b"]);
    expect([p.query.limit, shape(p.body.filters)]).toEqual([2, { combinator: "and", rules: [{ field: "uuid", operator: "in", value: ["a", "b"] }] }]);
    const e = chosenEmployeesRequest(["a", "b"]);
    expect([e.query.limit, (e.body.filters.rules[0] as { value: unknown }).value]).toEqual([10, "a,b"]);
  });

  it.each([
    [1, 25, true],
    [3, 25, false],
    [1, 10, false],
  ])("page %i of %i rows has more: %s", (page, count, more) => {
    expect(morePages(page, count)).toBe(more);
  });

  it("fails both date rules on the same day, neither when from is earlier", () => {
    expect([dateOrderError("2026-03-02", "2026-03-02", "from"), dateOrderError("2026-03-02", "2026-03-02", "to")]).toEqual(["From date must be before to date", "To date must be after from date"]);
    expect(dateOrderError("2026-03-01", "2026-03-02", "from")).toBeNull();
  });
});
