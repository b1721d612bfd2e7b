import { afterEach, describe, expect, it } from "vitest";
import { setBridge, type NativeBridge } from "./bridge";
import { check, type DownloadEvent } from "./updater";

// A native updater stand-in: the channel's messages are sent after the reply, the order WebKit
// may well choose.
function fakeUpdater(found: unknown, install: "ok" | string) {
  const calls: [string, unknown][] = [];
  const channels = new Map<number, (m: unknown) => void>();
  const bridge: NativeBridge = {
    async invoke(cmd, args) {
      calls.push([cmd, args]);
      if (cmd === "updater.check") return found;
      const { channel } = args as { channel: number };
      if (install !== "ok") throw install;
      setTimeout(() => {
        const send = channels.get(channel)!;
        send({ event: "Started", data: { contentLength: 10 } });
        send({ event: "Progress", data: { chunkLength: 10 } });
        send({ event: "Finished" });
      }, 5);
      return null;
    },
    listen: async () => () => {},
    channel(onmessage) {
      const id = channels.size + 1;
      channels.set(id, onmessage);
      return { id, close: () => channels.delete(id) };
    },
  };
  setBridge(bridge);
  return { calls, channels };
}

const newer = { version: "0.2.0", currentVersion: "0.1.9", notes: "Faster reading", date: "2025-01-31" };

afterEach(() => setBridge(null));

describe("updater", () => {
  it("passes the time limit and gives null when current", async () => {
    const fake = fakeUpdater(null, "ok");
    await expect(check({ timeout: 10000 })).resolves.toBeNull();
    expect(fake.calls).toEqual([["updater.check", { timeout: 10000 }]]);
  });

  it("resolves the install only after the final progress message", async () => {
    const fake = fakeUpdater(newer, "ok");
    const update = await check();
    expect(update).toMatchObject(newer);
    const events: DownloadEvent[] = [];
    await update!.downloadAndInstall((e) => events.push(e));
    expect(events.map((e) => e.event)).toEqual(["Started", "Progress", "Finished"]);
    expect(fake.calls[1]).toEqual(["updater.download_and_install", { channel: 1 }]);
    expect(fake.channels.size).toBe(0);
  });

  it("rejects with the native error text", async () => {
    const fake = fakeUpdater(newer, "the update's signature does not verify");
    const update = await check();
    await expect(update!.downloadAndInstall()).rejects.toBe("the update's signature does not verify");
    expect(fake.channels.size).toBe(0);
  });
});
