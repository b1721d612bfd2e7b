// The folder watch and poll: the native watch of both folders, a tick that polls what is not
// watched (and everything on every fifteenth tick), the count of PDFs in the input folder and
// the auto-start when that count grows.
import { onScanFoldersChanged, unwatchScanFolders, watchScanFolders, type WatchStatus } from "../native";
import { countInputPdfs, strayInputFiles } from "../native/scanning";
import type { EngineStore, Expand } from "./engineState";

export const POLL_MS = 2000;
export const FULL_TICK_EVERY = 15;

export interface FolderWatchHooks {
  state: EngineStore;
  expand: Expand;
  // Moves on with every change of session or folders.
  epoch(): number;
  // The input folder changed: a waiting run loop looks again.
  inputChanged(): void;
  // The output folder changed, or the tick says to look.
  refreshCopies(): void;
  // The count grew in the same folder.
  grew(): void;
}

interface Setup {
  torn: boolean;
  timer: ReturnType<typeof setInterval>;
  unlisten: (() => void) | null;
}

export class FolderWatch {
  private status: WatchStatus = { input: false, output: false };
  private setup: Setup | null = null;
  private lastCount: { folder: string; count: number } | null = null;

  constructor(private readonly hooks: FolderWatchHooks) {}

  get inputWatched(): boolean {
    return this.status.input;
  }

  // A count in another session or folder is no base for "grew".
  forgetCount(): void {
    this.lastCount = null;
  }

  restart(): void {
    this.teardown();
    let tick = 0;
    const setup: Setup = {
      torn: false,
      unlisten: null,
      timer: setInterval(() => {
        tick++;
        const full = tick % FULL_TICK_EVERY === 0;
        if (full || !this.status.input) void this.count();
        if (full || !this.status.output) this.hooks.refreshCopies();
      }, POLL_MS),
    };
    this.setup = setup;
    this.hooks.refreshCopies();
    void this.count();
    void this.start(setup);
  }

  teardown(): void {
    const setup = this.setup;
    if (!setup) return;
    setup.torn = true;
    clearInterval(setup.timer);
    setup.unlisten?.();
    this.setup = null;
    this.status = { input: false, output: false };
    unwatchScanFolders().catch(() => {});
  }

  private async start(setup: Setup): Promise<void> {
    const { inputFolder, outputFolder } = this.hooks.state.get();
    let input: string | null = null;
    let output: string | null = null;
    try {
      input = inputFolder && (await this.hooks.expand(inputFolder));
      output = outputFolder && (await this.hooks.expand(outputFolder));
    } catch {
      input = output = null;
    }
    if (setup.torn) return;
    let unlisten: (() => void) | null = null;
    try {
      unlisten = await onScanFoldersChanged((changed) => {
        if (setup.torn) return;
        if (changed.input) {
          void this.count();
          this.hooks.inputChanged();
        }
        if (changed.output) this.hooks.refreshCopies();
      });
    } catch {
      unlisten = null;
    }
    if (setup.torn) {
      unlisten?.();
      return;
    }
    setup.unlisten = unlisten;
    // The native side keeps the last watch asked for, so a set-up that was torn down meanwhile
    // must not send its (old) folders.
    let status: WatchStatus;
    try {
      status = await watchScanFolders(input, output);
    } catch {
      status = { input: false, output: false };
    }
    if (!setup.torn) this.status = { input: !!status.input, output: !!status.output };
  }

  private async count(): Promise<void> {
    const { state } = this.hooks;
    const stored = state.get().inputFolder;
    const epoch = this.hooks.epoch();
    if (!stored) {
      state.set({ folderReachable: null, strays: null });
      return;
    }
    try {
      const folder = await this.hooks.expand(stored);
      const count = await countInputPdfs(folder);
      if (epoch !== this.hooks.epoch()) return;
      const previous = this.lastCount;
      this.lastCount = { folder, count };
      state.set({ inFolder: count, folderReachable: true });
      if (previous && previous.folder === folder && count > previous.count) this.hooks.grew();
      const strays = await strayInputFiles(folder).catch(() => null);
      if (epoch === this.hooks.epoch()) state.set({ strays });
    } catch {
      if (epoch === this.hooks.epoch()) state.set({ folderReachable: false, strays: null });
    }
  }
}
