import { describe, expect, it } from "vitest";
import { buildUrl, jsonBody, operationName, queryString } from "./encoding";

describe("addresses", () => {
  it.each([
    ["plain path", "https://h:8000/", "/v1/core/auth/", undefined, undefined, "https://h:8000/v1/core/auth/"],
    ["path parameter encoded", "https://h", "/v1/x/{identifier}/", { identifier: "a b/c?" }, undefined, "https://h/v1/x/a%20b%2Fc%3F/"],
    ["list repeats its key", "https://h", "/l/", undefined, { id: [1, 2] }, "https://h/l/?id=1&id=2"],
    ["object members in brackets", "https://h", "/l/", undefined, { f: { a: "x", b: 2 } }, "https://h/l/?f%5Ba%5D=x&f%5Bb%5D=2"],
    ["absent and null left out", "https://h", "/l/", undefined, { a: undefined, b: null, c: false, d: 0 }, "https://h/l/?c=false&d=0"],
    ["reserved characters", "https://h", "/l/", undefined, { q: "a&b=c+d é" }, "https://h/l/?q=a%26b%3Dc%2Bd%20%C3%A9"],
  ])("%s", (_name, base, path, params, query, expected) => {
    expect(buildUrl(base, path, params, query)).toBe(expected);
  });

  it("refuses a missing path parameter", () => {
    expect(() => buildUrl("https://h", "/x/{id}/", {})).toThrow("missing path parameter id");
  });

  it("has no query text without values", () => {
    expect(queryString({ a: undefined })).toBe("");
  });
});

describe("bodies and operation names", () => {
  it("writes big integers as decimal numbers", () => {
    expect(jsonBody({ n: 12345678901234567890n, s: "x" })).toBe('{"n":12345678901234567890,"s":"x"}');
  });

  it.each([
    ["GET", "/v1/core/auth/", "getV1CoreAuth"],
    ["POST", "/v1/core/auth/pin/lock/", "postV1CoreAuthPinLock"],
    ["GET", "/v1/core/modules/{uid}/panels/", "getV1CoreModulesByUidPanels"],
    ["POST", "/v1/digital_evaluation/answer_sheet_format_policy/list/", "postV1DigitalEvaluationAnswerSheetFormatPolicyList"],
  ])("%s %s", (method, path, name) => {
    expect(operationName(method, path)).toBe(name);
  });
});
