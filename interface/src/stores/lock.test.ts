import { beforeEach, describe, expect, it, vi } from "vitest";

// The service and "auth.json" as the lock sees them: every request and write is held until the
// test lets it go, so the order in which they land is the test's to choose.
const held = vi.hoisted(() => {
  const sent: string[] = [];
  const file = new Map<string, unknown>();
  const waiting: Array<() => void> = [];
  const hold = <T>(what: string, work: () => T) =>
    new Promise<T>((resolve) => {
      waiting.push(() => {
        sent.push(what);
        resolve(work());
      });
    });
  return { sent, file, waiting, hold };
});

vi.mock("@/service/client", () => ({
  QUIET: { showToast: false },
  call: (o: { path: string }) => held.hold(o.path, () => ({ data: null })),
}));
vi.mock("@/service", () => ({
  authFile: async () => ({
    set: (k: string, v: unknown) => held.hold(`set ${k}`, () => void held.file.set(k, v)),
    delete: (k: string) => held.hold(`delete ${k}`, () => held.file.delete(k)),
    save: async () => {},
  }),
}));

const { lockApp, lockOnService, lockSettled, unlockedLocally } = await import("./lock");
const { useAuthStore } = await import("./auth");

// Lets everything held go, the latest first: the order most likely to undo a lock's sequence.
async function releaseLatestFirst() {
  for (let i = 0; i < 50; i++) {
    await new Promise((r) => setTimeout(r, 0));
    held.waiting.pop()?.();
  }
}

beforeEach(() => {
  held.sent.length = 0;
  held.file.clear();
  held.waiting.length = 0;
  useAuthStore.getState().setData(true, { username: "ana", has_pin: true, locked: false } as never);
});

describe("lock and unlock", () => {
  it("an unlock right after the lock leaves the service unlocked and no name for the next start", async () => {
    void lockApp("manual");
    expect(useAuthStore.getState().data?.locked).toBe(true);
    // The PIN goes out as the lock screen sends it: once the lock has settled.
    const unlock = lockSettled().then(() => held.hold("/v1/core/auth/pin/unlock/", () => null)).then(unlockedLocally);
    await releaseLatestFirst();
    await unlock;
    expect(held.sent.indexOf("/v1/core/auth/pin/lock/")).toBeLessThan(held.sent.indexOf("/v1/core/auth/pin/unlock/"));
    expect(held.sent.indexOf("set locked_user")).toBeLessThan(held.sent.indexOf("delete locked_user"));
    expect(held.file.has("locked_user")).toBe(false);
    expect(useAuthStore.getState().data?.locked).toBe(false);
  });

  it("the start-up's lock request is settled before an unlock too", async () => {
    lockOnService();
    let settled = false;
    void lockSettled().then(() => (settled = true));
    await new Promise((r) => setTimeout(r, 0));
    expect(settled).toBe(false);
    await releaseLatestFirst();
    expect(settled).toBe(true);
    expect(held.sent).toEqual(["/v1/core/auth/pin/lock/"]);
  });
});
