import { describe, expect, it } from "vitest";
import { applyDownloadEvent, splashPercent, splashStatus, type UpdateProgress } from "./splash";

describe("splash", () => {
  it.each([
    [0, null, 0, "Checking for updates"],
    [1, null, 33, "Restoring session"],
    [2, null, 67, "Connecting to server"],
    [3, null, 100, "Ready — opening your dashboard"],
    [0, { version: "1.0.0", phase: "downloading", percent: null }, 0, "Downloading v1.0.0…"],
    [0, { version: "1.0.0", phase: "downloading", percent: 42 }, 42, "Downloading v1.0.0 — 42%"],
    [0, { version: "1.0.0", phase: "installing", percent: 100 }, 100, "Installing v1.0.0…"],
  ] as const)("step %s with %j", (step, update, percent, status) => {
    expect(splashPercent(step, update)).toBe(percent);
    expect(splashStatus(step, update)).toBe(status);
  });

  it("shows no percentage through a download of unknown size", () => {
    let p: UpdateProgress = { version: "1", phase: "downloading", percent: null };
    const tally = { total: 0, received: 0 };
    p = applyDownloadEvent(p, tally, { event: "Started", data: {} });
    p = applyDownloadEvent(p, tally, { event: "Progress", data: { chunkLength: 5000 } });
    expect(p.percent).toBeNull();
    expect(applyDownloadEvent(p, tally, { event: "Finished" })).toEqual({ version: "1", phase: "installing", percent: 100 });
  });
});
