import { describe, expect, it } from "vitest";
import { choiceRequest, initialTableQuery, pageSizeOptions, pageTo, selectedRequest, sortBy, tableRequest, totalText } from "./listQuery";

describe("list query", () => {
  it("asks first with the default request, then with what the user changed", () => {
    const first = tableRequest(initialTableQuery());
    expect(first.query).toEqual({ page: 1, limit: 10, default: true });
    expect(first.body).toMatchObject({ fields: [], sorts: [], filters: { combinator: "and", rules: [] } });

    const sorted = sortBy(pageTo(initialTableQuery(), 3, 10), "name", "descend");
    expect(tableRequest(sorted).query).toEqual({ page: 1, limit: 10, default: false });
    expect(tableRequest(sorted).body.sorts).toEqual(["-name"]);
    expect(tableRequest(sortBy(sorted, "name", null)).body.sorts).toEqual([]);
    expect(tableRequest(pageTo(sorted, 2, 50)).query.page).toBe(1);
  });

  it("builds choice-list searches and look-ups of chosen rows", () => {
    expect(choiceRequest(2, "mid").body.filters.rules).toMatchObject([{ field: "label", operator: "icontains", value: "mid" }]);
    expect(choiceRequest(1, "").body.filters.rules).toEqual([]);
    expect(selectedRequest(["a", "b"]).body.filters.rules[0]).toMatchObject({ field: "uuid", operator: "in", value: ["a", "b"] });
    expect(selectedRequest(["a", "b"], true).body.filters.rules[0]).toMatchObject({ value: "a,b" });
    expect(selectedRequest(["a", "b"]).query).toEqual({ page: 1, limit: 2 });
  });

  it("offers the total count as a page size", () => {
    expect(pageSizeOptions(0)).toEqual([10, 20, 50, 100, 200]);
    expect(pageSizeOptions(37)).toEqual([10, 20, 37, 50, 100, 200]);
    expect([0, 1, 37].map(totalText)).toEqual(["Total 0 items", "Total 1 item", "Total 37 items"]);
  });
});
