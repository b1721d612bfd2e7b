import { describe, expect, it } from "vitest";
import { alreadyFiledBucket, filedAsDecided, itemBucket } from "./filing";

describe("filing replies", () => {
  it.each([
    ["already filed in rejected", "rejected"],
    ["already filed in completed", "completed"],
    ["already filed in elsewhere", null],
    ["failed to copy pdf: already filed in queue", null],
    ["already filed in queue.", null],
  ])("%s names the bucket %s", (text, bucket) => {
    expect(alreadyFiledBucket(text)).toBe(bucket);
  });

  it.each([
    ["/out/queue/W1/F1/a_x", "queue", true],
    ["C:\\out\\pending\\W1\\F1\\a_x", "pending", true],
    ["/out/rejected/W1/F1/a_x", "queue", false],
    ["/out/completed/W1/F1/a_x", "pending", false],
    ["/queue/a_x", "queue", false],
  ] as const)("%s is filed as decided (%s): %s", (dir, decision, expected) => {
    expect(filedAsDecided(dir, decision)).toBe(expected);
  });

  it("finds no bucket in a path too short to be an item folder", () => {
    expect(itemBucket("a_x")).toBeNull();
  });
});
