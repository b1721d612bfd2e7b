// The native bridge over the headless command runner (ostrel-invoke): the real command bodies,
// caches, folder watch and events, one JSON line per request and reply. The key-value store and
// the home folder, which the program's plug-ins answer, are kept here in memory.
import { spawn, type ChildProcessWithoutNullStreams } from "node:child_process";
import { createInterface } from "node:readline";
import type { InvokeArgs, NativeBridge, NativeEvent } from "../src/native";

export interface TimedCall {
  cmd: string;
  args: Record<string, unknown>;
  start: number;
  end: number;
  ok: boolean;
}

export class InvokeBridge implements NativeBridge {
  readonly calls: TimedCall[] = [];
  readonly store = new Map<string, unknown>();
  private readonly child: ChildProcessWithoutNullStreams;
  private readonly waiting = new Map<number, (line: { ok?: unknown; err?: string }) => void>();
  private readonly listeners = new Map<string, Set<(e: NativeEvent<unknown>) => void>>();
  private nextId = 1;
  readonly exited: Promise<number | null>;

  constructor(binary: string, env: Record<string, string>, private readonly home: string) {
    this.child = spawn(binary, [], { env: { ...process.env, ...env }, stdio: ["pipe", "pipe", "pipe"] });
    this.child.stderr.on("data", () => {});
    this.exited = new Promise((resolve) => this.child.on("exit", (code) => resolve(code)));
    createInterface({ input: this.child.stdout }).on("line", (text) => {
      const line = JSON.parse(text);
      if (typeof line.event === "string") {
        this.listeners.get(line.event)?.forEach((h) => h({ event: line.event, payload: line.payload }));
        return;
      }
      const done = this.waiting.get(line.id);
      this.waiting.delete(line.id);
      done?.(line);
    });
  }

  async invoke(cmd: string, args?: InvokeArgs): Promise<unknown> {
    const a = (args ?? {}) as Record<string, unknown>;
    const local = this.local(cmd, a);
    if (local !== undefined) return local.value;
    const id = this.nextId++;
    const call: TimedCall = { cmd, args: a, start: performance.now(), end: 0, ok: false };
    this.calls.push(call);
    const line = await new Promise<{ ok?: unknown; err?: string }>((resolve) => {
      this.waiting.set(id, resolve);
      this.child.stdin.write(JSON.stringify({ id, cmd, args: a }) + "\n");
    });
    call.end = performance.now();
    call.ok = "ok" in line;
    if ("err" in line) throw line.err;
    return line.ok;
  }

  private local(cmd: string, a: Record<string, unknown>): { value: unknown } | undefined {
    switch (cmd) {
      case "path.home_dir":
        return { value: this.home };
      case "store.load":
      case "store.save":
        return { value: null };
      case "store.get":
        return { value: [this.store.get(a.key as string) ?? null, this.store.has(a.key as string)] };
      case "store.set":
        this.store.set(a.key as string, a.value);
        return { value: null };
      default:
        return undefined;
    }
  }

  async listen(event: string, handler: (e: NativeEvent<unknown>) => void): Promise<() => void> {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(handler);
    return () => this.listeners.get(event)?.delete(handler);
  }

  channel(): never {
    throw new Error("channels are not used by the console engine");
  }

  async close(): Promise<number | null> {
    this.child.stdin.end();
    return this.exited;
  }
}
