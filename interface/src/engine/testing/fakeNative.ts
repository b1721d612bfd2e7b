// A fake native bridge for engine tests: every call is logged; commands given an answer are
// answered at once, all others wait until the test settles them one by one.
import type { InvokeArgs, NativeBridge, NativeEvent } from "../../native";

export interface FakeCall {
  cmd: string;
  args: Record<string, unknown>;
  settled: boolean;
  resolve(value?: unknown): void;
  reject(error: unknown): void;
}

type Answer = (args: Record<string, unknown>) => unknown;

// Lets every promise chain that is ready run to its next real wait.
export async function flush(rounds = 40): Promise<void> {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

export class FakeNative implements NativeBridge {
  readonly log: FakeCall[] = [];
  private readonly answers = new Map<string, Answer>();
  private readonly listeners = new Map<string, Set<(e: NativeEvent<unknown>) => void>>();

  answer(cmd: string, fn: Answer | null): this {
    if (fn) this.answers.set(cmd, fn);
    else this.answers.delete(cmd);
    return this;
  }

  invoke(cmd: string, args?: InvokeArgs): Promise<unknown> {
    return new Promise((resolve, reject) => {
      const call: FakeCall = {
        cmd,
        args: (args ?? {}) as Record<string, unknown>,
        settled: false,
        resolve: (v) => {
          call.settled = true;
          resolve(v ?? null);
        },
        reject: (e) => {
          call.settled = true;
          reject(e);
        },
      };
      this.log.push(call);
      const answer = this.answers.get(cmd);
      if (!answer) return;
      try {
        Promise.resolve(answer(call.args)).then(call.resolve, call.reject);
      } catch (e) {
        call.reject(e);
      }
    });
  }

  async listen(event: string, handler: (e: NativeEvent<unknown>) => void): Promise<() => void> {
    if (!this.listeners.has(event)) this.listeners.set(event, new Set());
    this.listeners.get(event)!.add(handler);
    return () => this.listeners.get(event)!.delete(handler);
  }

  channel(): never {
    throw new Error("no channels in engine tests");
  }

  emit(event: string, payload: unknown): void {
    this.listeners.get(event)?.forEach((h) => h({ event, payload }));
  }

  listenerCount(event: string): number {
    return this.listeners.get(event)?.size ?? 0;
  }

  pending(): FakeCall[] {
    return this.log.filter((c) => !c.settled);
  }

  // The oldest unsettled call of `cmd`; fails with what is waiting instead.
  async take(cmd: string): Promise<FakeCall> {
    await flush();
    const call = this.pending().find((c) => c.cmd === cmd);
    if (!call) throw new Error(`no pending ${cmd}; waiting: [${this.pending().map((c) => c.cmd).join(", ")}]`);
    return call;
  }

  count(cmd: string): number {
    return this.log.filter((c) => c.cmd === cmd).length;
  }

  // Names of the logged calls, leaving out the ones a test does not follow.
  names(ignore: readonly string[] = NOISE): string[] {
    return this.log.map((c) => c.cmd).filter((c) => !ignore.includes(c));
  }
}

export const NOISE = [
  "path.home_dir",
  "store.load",
  "store.get",
  "store.set",
  "store.save",
  "watch_scan_folders",
  "unwatch_scan_folders",
  "list_folder_items",
  "count_input_pdfs",
  "stray_input_files",
];
