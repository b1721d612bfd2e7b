import { describe, expect, it } from "vitest";
import { duplicateFinding } from "./localDuplicates";
import { copy } from "./testing/copies";

const SAME = { roll: "1234", qp: "101" };
const copies = [
  copy({ itemName: "queued", folder: "queue", scanningWindowFormat: "F" }),
  copy({ itemName: "review", folder: "pending", scanningWindowFormat: "F" }),
  copy({ itemName: "uploaded", folder: "completed", scanningWindowFormat: "F" }),
  copy({ itemName: "rejected", folder: "rejected", scanningWindowFormat: "F" }),
  copy({ itemName: "other-session", folder: "queue", scanningWindowFormat: "G" }),
  copy({ itemName: "other-values", folder: "queue", scanningWindowFormat: "F", values: { roll: "1234", qp: "102" } }),
  copy({ itemName: "unread", folder: "pending", scanningWindowFormat: "F", result: null }),
];

describe("duplicates of a fresh reading", () => {
  it.each([
    ["the service answered: its count, and the copies here not uploaded yet", 0, { count: 0, unchecked: false, local: ["queued", "review"] }],
    ["the service counts the uploaded ones itself", 3, { count: 3, unchecked: false, local: ["queued", "review"] }],
    ["no answer: the uploaded copies here stand in for its count", null, { count: 1, unchecked: true, local: ["queued", "review"] }],
  ])("%s", (_name, service, finding) => {
    expect(duplicateFinding(service, copies, "F", SAME)).toEqual(finding);
  });

  it("a reading with other values, or none, matches nothing", () => {
    expect(duplicateFinding(null, copies, "F", { roll: "9999" })).toEqual({ count: 0, unchecked: true, local: [] });
    expect(duplicateFinding(0, copies, "F", {})).toEqual({ count: 0, unchecked: false, local: [] });
  });
});
