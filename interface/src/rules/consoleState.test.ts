import { describe, expect, it } from "vitest";
import { consoleState, mayAutoStart } from "./consoleState";

describe("console state", () => {
  const base = { hasExamSession: true, running: false, online: true, pauseReason: null, hasReadingSession: false } as const;
  it.each([
    [{ hasExamSession: false, running: true }, "no-paper"],
    [{ running: true, pauseReason: "error" }, "running"],
    [{ running: true, online: false }, "running-offline"],
    [{ pauseReason: "error", hasReadingSession: true }, "error"],
    [{ pauseReason: "review", hasReadingSession: true }, "paused-review"],
    [{ pauseReason: "manual", hasReadingSession: true }, "paused"],
    [{ pauseReason: "manual" }, "idle"],
    [{}, "idle"],
  ] as const)("%j -> %s", (s, state) => expect(consoleState({ ...base, ...s })).toBe(state));

  it.each([
    [{}, true],
    [{ enabled: false }, false],
    [{ foldersConfigured: false }, false],
    [{ hasTemplate: false }, false],
    [{ pauseReason: "manual" }, false],
    [{ pauseReason: "review" }, false],
    [{ pauseReason: "error" }, false],
  ] as const)("auto-start with %j: %s", (s, allowed) =>
    expect(mayAutoStart({ enabled: true, foldersConfigured: true, hasTemplate: true, pauseReason: null, ...s })).toBe(allowed),
  );
});
