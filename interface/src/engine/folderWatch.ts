// The folder watch and poll: the native watch of both folders, a tick that polls what is not
// watched (and everything on every fifteenth tick), the count of PDFs in the input folder and
// the auto-start when that count grows.
import { onScanFoldersChanged, unwatchScanFolders, watchScanFolders, type WatchStatus } from "../native";
import { countInputPdfs, strayInputFiles } from "../native/scanning";
import { sameData } from "../rules/sameness";
import { FULL_TICK_EVERY, POLL_MS } from "./delays";
import type { EngineStore, Expand } from "./engineState";

export interface FolderWatchHooks {
  state: EngineStore;
  expand: Expand;
  // Moves on with every change of session or folders.
  epoch(): number;
  // The input folder changed: a waiting run loop looks again.
  inputChanged(): void;
  // The output folder changed, or the tick says to look.
  refreshCopies(): void;
  // Whether the named output-folder changes are all the console's own filings, which the list
  // shows already.
  onlyOwnChanges(paths: readonly string[] | undefined): boolean;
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
  // Each count's number in the order they began, and the newest whose count and strays are shown.
  private countsBegun = 0;
  private countShown = 0;
  private straysShown = 0;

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
        if (changed.output && !this.hooks.onlyOwnChanges(changed.output_paths)) this.hooks.refreshCopies();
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

  // The run loop's count of the input folder it found no file in, shown as the watch's own are;
  // its failure is the loop's.
  async countFor(folder: string, epoch: number): Promise<number> {
    const seq = ++this.countsBegun;
    const count = await countInputPdfs(folder);
    this.show(seq, epoch, folder, count);
    return count;
  }

  private async count(): Promise<void> {
    const seq = ++this.countsBegun;
    const { state } = this.hooks;
    const stored = state.get().inputFolder;
    const epoch = this.hooks.epoch();
    if (!stored) {
      state.set({ folderReachable: null, strays: null });
      return;
    }
    try {
      const folder = await this.hooks.expand(stored);
      if (!this.show(seq, epoch, folder, await countInputPdfs(folder))) return;
      const strays = await strayInputFiles(folder).catch(() => null);
      if (epoch === this.hooks.epoch() && seq > this.straysShown) {
        this.straysShown = seq;
        // The same files as last time are no change to show.
        const shown = state.get().strays;
        if (!sameData(shown, strays)) state.set({ strays });
      }
    } catch {
      if (!this.current(seq, epoch)) return;
      this.straysShown = seq;
      state.set({ folderReachable: false, strays: null });
    }
  }

  // Counts run side by side (the tick, folder events, the run loop) and end in any order: only
  // one begun after every count shown so far may show, or an older count that ends last would
  // put back a number the folder no longer holds.
  private current(seq: number, epoch: number): boolean {
    if (epoch !== this.hooks.epoch() || seq < this.countShown) return false;
    this.countShown = seq;
    return true;
  }

  private show(seq: number, epoch: number, folder: string, count: number): boolean {
    if (!this.current(seq, epoch)) return false;
    const previous = this.lastCount;
    this.lastCount = { folder, count };
    this.hooks.state.set({ inFolder: count, folderReachable: true });
    if (previous && previous.folder === folder && count > previous.count) this.hooks.grew();
    return true;
  }
}
