// The one door to the native side. The program injects `window.__native` into its own pages;
// tests install a fake with `setBridge`. Every rejection is the native side's plain error text.
import type { CommandName } from "./commands";
import type { PluginRoute } from "./routes";

export type InvokeArgs = Record<string, unknown> | Uint8Array;

export interface NativeEvent<T> {
  event: string;
  payload: T;
}

export interface NativeChannel {
  readonly id: number;
  close(): void;
}

export interface NativeBridge {
  invoke(cmd: string, args?: InvokeArgs): Promise<unknown>;
  listen(event: string, handler: (e: NativeEvent<unknown>) => void): Promise<() => void>;
  channel(onmessage: (message: unknown) => void): NativeChannel;
}

let installed: NativeBridge | null = null;

// Replaces the injected bridge (tests, browser harnesses); null goes back to the injected one.
export function setBridge(bridge: NativeBridge | null): void {
  installed = bridge;
}

function bridge(): NativeBridge {
  const b = installed ?? (globalThis as { __native?: NativeBridge }).__native;
  if (!b) throw "native bridge unavailable";
  return b;
}

function asText(reason: unknown): string {
  if (typeof reason === "string") return reason;
  if (reason instanceof Error) return reason.message;
  return String(reason);
}

export async function invoke<T = unknown>(cmd: string, args?: InvokeArgs): Promise<T> {
  try {
    return (await bridge().invoke(cmd, args ?? {})) as T;
  } catch (reason) {
    throw asText(reason);
  }
}

// One of the program's own commands, by its name in the command table.
export function command<T = unknown>(name: CommandName, args: InvokeArgs = {}): Promise<T> {
  return invoke<T>(name, args);
}

// One of the host's plug-in operations, by its route in the route list.
export function pluginCall<T = unknown>(route: PluginRoute, args: InvokeArgs = {}): Promise<T> {
  return invoke<T>(route, args);
}

export function listen<T>(event: string, handler: (e: NativeEvent<T>) => void): Promise<() => void> {
  return bridge().listen(event, handler as (e: NativeEvent<unknown>) => void);
}

// A stream of messages the native side sends for one call (progress, for example).
export class Channel<T> {
  onmessage: (message: T) => void = () => {};
  private readonly native: NativeChannel;

  constructor() {
    this.native = bridge().channel((m) => this.onmessage(m as T));
  }

  get id(): number {
    return this.native.id;
  }

  close(): void {
    this.native.close();
  }
}
