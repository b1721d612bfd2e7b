import { afterEach, describe, expect, it } from "vitest";
import { Channel, invoke, setBridge, type NativeBridge, type NativeEvent } from "./bridge";
import { load } from "./store";
import { readJson } from "./scanning";
import { onScanFoldersChanged, watchScanFolders } from "./shell";

// A fake of the injected bridge: records calls, answers from a table, delivers events on demand.
function fakeBridge(answers: Record<string, (args: unknown) => unknown>) {
  const calls: [string, unknown][] = [];
  const listeners = new Map<string, Set<(e: NativeEvent<unknown>) => void>>();
  const channels = new Map<number, (m: unknown) => void>();
  const bridge: NativeBridge = {
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      const answer = answers[cmd];
      if (!answer) throw `Command ${cmd} not found`;
      return answer(args);
    },
    async listen(event, handler) {
      if (!listeners.has(event)) listeners.set(event, new Set());
      listeners.get(event)!.add(handler);
      return () => listeners.get(event)!.delete(handler);
    },
    channel(onmessage) {
      const id = channels.size + 1;
      channels.set(id, onmessage);
      return { id, close: () => channels.delete(id) };
    },
  };
  const emit = (event: string, payload: unknown) => listeners.get(event)?.forEach((h) => h({ event, payload }));
  return { bridge, calls, emit, channels };
}

afterEach(() => setBridge(null));

describe("invoke", () => {
  it("resolves with the value and rejects with the plain error text", async () => {
    const fake = fakeBridge({ ok: () => ({ a: 1 }), bad: () => Promise.reject(new Error("failed to read x: gone")) });
    setBridge(fake.bridge);
    await expect(invoke("ok")).resolves.toEqual({ a: 1 });
    await expect(invoke("bad")).rejects.toBe("failed to read x: gone");
    await expect(invoke("nope")).rejects.toBe("Command nope not found");
    expect(fake.calls[0]).toEqual(["ok", {}]);
  });

  it("rejects when no bridge exists", async () => {
    await expect(invoke("x")).rejects.toBe("native bridge unavailable");
  });
});

describe("scanning commands", () => {
  it("read_json claims the item for upload only when asked", async () => {
    const fake = fakeBridge({ read_json: () => "{}" });
    setBridge(fake.bridge);
    await readJson("/o/queue/w/f/s/s.bkl");
    await readJson("/o/queue/w/f/s/s.bkl", { claimUpload: true });
    expect(fake.calls).toEqual([
      ["read_json", { path: "/o/queue/w/f/s/s.bkl" }],
      ["read_json", { path: "/o/queue/w/f/s/s.bkl", claimUpload: true }],
    ]);
  });
});

describe("store", () => {
  it("names its file in every operation and maps [value, exists]", async () => {
    const data = new Map<string, unknown>([["theme", "dark"]]);
    const fake = fakeBridge({
      "store.load": () => null,
      "store.get": (a) => {
        const { key } = a as { key: string };
        return [data.has(key) ? data.get(key) : null, data.has(key)];
      },
      "store.set": (a) => {
        const { key, value } = a as { key: string; value: unknown };
        data.set(key, value);
        return null;
      },
      "store.save": () => null,
    });
    setBridge(fake.bridge);
    const theme = await load("theme.json");
    expect(await theme.get("theme")).toBe("dark");
    expect(await theme.get("missing")).toBeUndefined();
    await theme.set("locked_user", undefined);
    await theme.save();
    expect(fake.calls.map(([c, a]) => [c, (a as { store: string }).store])).toEqual([
      ["store.load", "theme.json"],
      ["store.get", "theme.json"],
      ["store.get", "theme.json"],
      ["store.set", "theme.json"],
      ["store.save", "theme.json"],
    ]);
    expect(data.get("locked_user")).toBeNull();
  });
});

describe("shell commands and events", () => {
  it("watches folders and hears changes until unlistened", async () => {
    const fake = fakeBridge({ watch_scan_folders: () => ({ input: true, output: false }) });
    setBridge(fake.bridge);
    expect(await watchScanFolders("/in", null)).toEqual({ input: true, output: false });
    expect(fake.calls[0]).toEqual(["watch_scan_folders", { inputFolder: "/in", outputFolder: null }]);
    const seen: unknown[] = [];
    const unlisten = await onScanFoldersChanged((c) => seen.push(c));
    fake.emit("scan-folders-changed", { input: true, output: false });
    unlisten();
    fake.emit("scan-folders-changed", { input: false, output: true });
    expect(seen).toEqual([{ input: true, output: false }]);
  });

  it("delivers channel messages to onmessage", () => {
    const fake = fakeBridge({});
    setBridge(fake.bridge);
    const ch = new Channel<number>();
    const got: number[] = [];
    ch.onmessage = (m) => got.push(m);
    fake.channels.get(ch.id)!(5);
    ch.close();
    expect(got).toEqual([5]);
    expect(fake.channels.size).toBe(0);
  });
});
