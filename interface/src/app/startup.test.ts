import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { DownloadEvent, Step, UpdateProgress } from "@/rules/splash";
import { splashStatus } from "@/rules/splash";
import type { CurrentUser } from "@/service/records";
import { runStartup, type PendingUpdate, type StartupDeps } from "./startup";

const demo: CurrentUser = { uuid: "u", username: "demo", has_pin: true, locked: false, modules: [] };

function harness(over: Partial<StartupDeps> = {}) {
  const steps: [number, Step][] = [];
  const updates: (UpdateProgress | null)[] = [];
  const auth: [boolean, CurrentUser | null][] = [];
  const locks: number[] = [];
  const deps: StartupDeps = {
    now: () => Date.now(),
    restoreTheme: async () => {},
    checkUpdate: async () => null,
    relaunch: async () => {},
    configureClient: async () => {},
    currentUser: async () => demo,
    lockedUser: async () => undefined,
    sendLock: () => locks.push(Date.now()),
    setAuth: (s, u) => auth.push([s, u]),
    onStep: (s) => steps.push([Date.now(), s]),
    onUpdate: (u) => updates.push(u),
    ...over,
  };
  return { deps, steps, updates, auth, locks };
}

const wait = (ms: number) => new Promise((r) => setTimeout(r, ms));

beforeEach(() => {
  vi.useFakeTimers();
  vi.setSystemTime(0);
});
afterEach(() => vi.useRealTimers());

describe("start-up", () => {
  it("shows a step a second and closes 350 ms after the third when the work is quick", async () => {
    const h = harness({ currentUser: () => wait(200).then(() => demo) });
    const done = runStartup(h.deps, new AbortController().signal);
    await vi.runAllTimersAsync();
    expect(await done).toBe("ready");
    expect(h.steps).toEqual([[0, 0], [1000, 1], [2000, 2], [3000, 3]]);
    expect(Date.now()).toBe(3350);
    expect(h.auth).toEqual([[true, demo]]);
  });

  it("holds the last step for 350 ms after slow work", async () => {
    const h = harness({ currentUser: () => wait(5000).then(() => demo) });
    const done = runStartup(h.deps, new AbortController().signal);
    await vi.runAllTimersAsync();
    await done;
    expect(h.steps.at(-1)).toEqual([7000, 3]);
    expect(Date.now()).toBe(7350);
  });

  it("goes on signed out when the service never answers", async () => {
    const h = harness({ currentUser: () => new Promise(() => {}) });
    const done = runStartup(h.deps, new AbortController().signal);
    await vi.runAllTimersAsync();
    expect(await done).toBe("ready");
    expect(h.auth).toEqual([[false, null]]);
  });

  it.each([
    ["locked for this user", "demo", true],
    ["locked for another user", "other", false],
    ["never locked", undefined, false],
  ])("re-locks at start-up when %s", async (_n, lockedUser, relocked) => {
    const h = harness({ lockedUser: async () => lockedUser });
    const done = runStartup(h.deps, new AbortController().signal);
    await vi.runAllTimersAsync();
    await done;
    expect(h.locks.length).toBe(relocked ? 1 : 0);
    expect(h.auth[0]![1]!.locked).toBe(relocked);
  });

  it("downloads, installs and restarts, showing progress", async () => {
    const events: DownloadEvent[] = [
      { event: "Started", data: { contentLength: 400 } },
      { event: "Progress", data: { chunkLength: 100 } },
      { event: "Progress", data: { chunkLength: 300 } },
      { event: "Finished" },
    ];
    const update: PendingUpdate = { version: "0.2.0", downloadAndInstall: async (on) => events.forEach(on) };
    const relaunch = vi.fn(async () => {});
    const h = harness({ checkUpdate: async () => update, relaunch });
    const done = runStartup(h.deps, new AbortController().signal);
    await vi.runAllTimersAsync();
    expect(await done).toBe("restarting");
    expect(relaunch).toHaveBeenCalledOnce();
    expect(h.updates.map((u) => (u ? splashStatus(0, u) : null))).toEqual([
      "Downloading v0.2.0…",
      "Downloading v0.2.0…",
      "Downloading v0.2.0 — 25%",
      "Downloading v0.2.0 — 100%",
      "Installing v0.2.0…",
    ]);
    expect(h.auth).toEqual([]);
  });

  it.each([
    ["a failed install", async () => Promise.reject("disk full"), async () => {}],
    ["a stalled download", () => new Promise<void>(() => {}), async () => {}],
    ["a failed restart", async () => {}, async () => Promise.reject("cannot spawn")],
  ])("goes on after %s", async (_n, install, relaunch) => {
    vi.spyOn(console, "error").mockImplementation(() => {});
    const update: PendingUpdate = { version: "0.2.0", downloadAndInstall: install as PendingUpdate["downloadAndInstall"] };
    const h = harness({ checkUpdate: async () => update, relaunch });
    const done = runStartup(h.deps, new AbortController().signal);
    await vi.runAllTimersAsync();
    expect(await done).toBe("ready");
    expect(h.updates.at(-1)).toBeNull();
    expect(h.auth).toEqual([[true, demo]]);
  });

  it("an update check that never answers counts as none after 10 s", async () => {
    const h = harness({ checkUpdate: () => new Promise(() => {}) });
    const done = runStartup(h.deps, new AbortController().signal);
    await vi.runAllTimersAsync();
    expect(await done).toBe("ready");
    expect(h.steps[1]).toEqual([10000, 1]);
  });

  it("an update check the user skips counts as none at once", async () => {
    const h = harness({ checkUpdate: () => new Promise(() => {}) });
    const skip = new AbortController();
    const done = runStartup(h.deps, new AbortController().signal, skip.signal);
    await vi.advanceTimersByTimeAsync(3000);
    skip.abort();
    await vi.runAllTimersAsync();
    expect(await done).toBe("ready");
    expect(h.steps[1]).toEqual([3000, 1]);
  });

  it("stops when the page is torn down", async () => {
    const h = harness();
    const c = new AbortController();
    const done = runStartup(h.deps, c.signal);
    await vi.advanceTimersByTimeAsync(1500);
    c.abort();
    expect(await done).toBe("torn-down");
    expect(h.steps.map(([, s]) => s)).toEqual([0, 1]);
  });
});
