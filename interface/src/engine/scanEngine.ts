// The scanning console engine: one per mounted console. It holds what the console shows (one
// state object) and the session's epoch, and hands each job to the part that owns its state: the
// folder watch, the run loop, the list of copies, the blank page, the upload hand-over and the
// review. Everything runs on the page's one event thread, interleaved at every await, so every
// await is followed by a check that the world (the epoch) it started in still holds.
import { path } from "../native";
import type { DecodeResult } from "../native/scanning";
import { mayAutoStart, pauseReason } from "../rules/consoleState";
import { expandHome, toHomeForm } from "../rules/homeFolder";
import type { ExamSession } from "@/service/records";
import type { ScanCopy } from "../rules/scanCopy";
import { BlankPageLoader } from "./blankPageLoader";
import { CopyList } from "./copyList";
import { INITIAL, SESSION_RESET, selectFoldersConfigured, selectRunning, selectSessionCopies, type EngineState } from "./engineState";
import { FolderSettingsStore } from "./folderSettings";
import { FolderWatch } from "./folderWatch";
import { Observable } from "./observable";
import { noUploads, type ConsoleService, type UploadQueuePort } from "./ports";
import { Review } from "./review";
import { RunLoop } from "./runLoop";
import { UploadLink } from "./uploadLink";

export {
  selectConsoleState,
  selectCopies,
  selectFolderEmpty,
  selectFoldersConfigured,
  selectReadingFile,
  selectRunning,
  selectSessionCopies,
  selectView,
  selectWorkInFlight,
  type EngineState,
} from "./engineState";

export interface EngineDeps {
  service: ConsoleService;
  uploads?: UploadQueuePort;
  // Tells the views that the uploaded count, groups and list should be fetched again.
  onUploadedSheetsChanged?: () => void;
  settings?: FolderSettingsStore;
}

export class ScanEngine {
  readonly state = new Observable<EngineState>(INITIAL);

  // Moves on with every change of session or folders, and at the end.
  private epoch = 0;
  private mounted = false;
  private readonly settings: FolderSettingsStore;
  private readonly watch: FolderWatch;
  private readonly loop: RunLoop;
  private readonly copies: CopyList;
  private readonly blank: BlankPageLoader;
  private readonly uploads: UploadLink;
  private readonly review: Review;

  constructor(deps: EngineDeps) {
    this.settings = deps.settings ?? new FolderSettingsStore();
    const state = this.state;
    const expand = (stored: string) => this.expand(stored);
    const epoch = () => this.epoch;
    const refreshCopies = (force = false) => this.copies.refresh(force);
    const handOver = (dir: string) => this.uploads.handOver(dir);
    this.copies = new CopyList({ state, expand, epoch, shown: () => this.reviewSettled() });
    this.blank = new BlankPageLoader({ download: (policy) => deps.service.blankPage(policy), found: (blankPath, blankPageFailed) => state.set({ blankPath, blankPageFailed }) });
    this.uploads = new UploadLink({
      state,
      expand,
      epoch,
      uploads: deps.uploads ?? noUploads,
      refreshCopies,
      uploadedChanged: () => deps.onUploadedSheetsChanged?.(),
    });
    this.loop = new RunLoop({
      state,
      expand,
      epoch,
      service: deps.service,
      inputWatched: () => this.watch.inputWatched,
      countInput: (folder, epoch) => this.watch.countFor(folder, epoch),
      blankSettled: () => this.blank.settled(),
      filed: (item, bucket) => this.copies.filed(item, bucket),
      localCopies: async () => {
        if (!this.s.copiesLoaded) await this.copies.refresh();
        return this.s.storedCopies;
      },
      handOver,
    });
    this.watch = new FolderWatch({
      state,
      expand,
      epoch,
      inputChanged: () => this.loop.wake(),
      refreshCopies: () => void refreshCopies(),
      onlyOwnChanges: (paths) => this.copies.onlyOwnChanges(paths),
      grew: () => this.autoStart(),
    });
    this.review = new Review({ state, expand, blankLoad: () => this.blank.current(), refreshCopies, handOver });
  }

  private get s(): EngineState {
    return this.state.get();
  }

  // ---- lifecycle -------------------------------------------------------------------------

  async mount(): Promise<void> {
    this.mounted = true;
    const values = await this.settings.read();
    if (!this.mounted) return;
    this.state.set({
      inputFolder: values.inputFolder,
      outputFolder: values.outputFolder,
      pauseOnIssue: values.pauseOnReview,
      foldersHydrated: true,
    });
    this.watch.restart();
    this.restartDrain();
  }

  dispose(): void {
    this.mounted = false;
    this.epoch++;
    this.loop.leave("dispose");
    this.watch.teardown();
    this.uploads.dispose();
  }

  // ---- inputs ----------------------------------------------------------------------------

  setExamSession(examSession: ExamSession | null): void {
    if (examSession === this.s.examSession) return;
    const policy = examSession?.format_policy ?? null;
    const next = {
      examSession,
      template: policy?.template ?? null,
      formatUuid: examSession?.uuid ?? "",
      windowShortName: examSession?.scanning_window?.short_name ?? "",
      formatShortName: policy?.short_name ?? "",
      policyUuid: policy?.uuid ?? "",
    };
    const changed = next.formatUuid !== this.s.formatUuid;
    this.state.set(next);
    if (changed) this.sessionChanged();
    this.blank.load(this.s.policyUuid, this.s.template);
  }

  setUsername(username: string): void {
    if (username === this.s.username) return;
    this.state.set({ username });
    this.sessionChanged();
  }

  setEnabled(enabled: boolean): void {
    this.state.set({ enabled });
  }

  setOnline(online: boolean): void {
    if (online === this.s.online) return;
    this.state.set({ online });
    this.restartDrain();
  }

  // Folders as chosen in the folder form; stored home-relative.
  async chooseFolders(input: string | null, output: string | null): Promise<void> {
    const home = await path.homeDir();
    await this.setFolders(input && toHomeForm(input, home), output && toHomeForm(output, home));
  }

  async setFolders(inputFolder: string | null, outputFolder: string | null): Promise<void> {
    const changed = inputFolder !== this.s.inputFolder || outputFolder !== this.s.outputFolder;
    const outputChanged = outputFolder !== this.s.outputFolder;
    this.state.set({ inputFolder, outputFolder });
    if (changed) {
      // A loop keeps the folders it expanded when it began: it must not go on reading the old
      // input folder and filing into an output folder the console no longer lists.
      const wasRunning = this.loop.active;
      this.epoch++;
      this.loop.leave("folders");
      this.watch.forgetCount();
      this.copies.forget();
      if (outputChanged) this.state.set({ storedCopies: [], unopened: [], openedRecords: 0, copiesLoaded: false, uploadProgress: new Map() });
      if (wasRunning) this.start();
      if (this.mounted) {
        this.watch.restart();
        if (outputChanged) this.restartDrain();
      }
    }
    await this.settings.writeFolders(inputFolder, outputFolder);
  }

  async setPauseOnIssue(flag: boolean): Promise<void> {
    this.state.set({ pauseOnIssue: flag });
    await this.settings.writePauseOnReview(flag);
  }

  private sessionChanged(): void {
    this.epoch++;
    this.loop.leave("session");
    this.watch.forgetCount();
    this.copies.forget();
    this.state.set({ ...SESSION_RESET, uploadProgress: new Map() });
    if (this.mounted) {
      this.watch.restart();
      this.restartDrain();
    }
  }

  private async expand(stored: string): Promise<string> {
    return stored.startsWith("~") ? expandHome(stored, await path.homeDir()) : stored;
  }

  private autoStart(): void {
    const s = this.s;
    const allowed = mayAutoStart({
      enabled: s.enabled,
      foldersConfigured: selectFoldersConfigured(s),
      hasTemplate: s.template !== null,
      pauseReason: pauseReason(s.run.phase),
    });
    if (allowed && !selectRunning(s)) this.start();
  }

  // A run paused for review goes on once no copy of its session waits for review any more; a
  // locked console only stops saying it waits.
  private reviewSettled(): void {
    const s = this.s;
    if (pauseReason(s.run.phase) !== "review" || !s.copiesLoaded) return;
    if (selectSessionCopies(s).some((c) => c.status === "review")) return;
    if (s.enabled) this.start();
    else this.loop.reviewSettled();
  }

  private restartDrain(): void {
    this.uploads.restartDrain(this.s.online && this.mounted);
  }

  // ---- what the console asks for ---------------------------------------------------------

  start(): void {
    this.blank.retry();
    this.loop.start();
  }

  pause(): void {
    this.loop.pause();
  }

  dismissAttention(): void {
    this.loop.dismissAttention();
  }

  retryBlankPage(): void {
    this.blank.retry();
  }

  dismissNotice(): void {
    this.loop.dismissNotice();
  }

  refreshCopies(force = false): Promise<void> {
    return this.copies.refresh(force);
  }

  retryUploads(): void {
    void this.uploads.drain();
  }

  rewriteRecordResult(dir: string, itemName: string, result: DecodeResult, corrected: readonly string[]): Promise<void> {
    return this.review.rewriteRecordResult(dir, itemName, result, corrected);
  }

  acceptCopy(copy: ScanCopy, values?: Record<string, string>): Promise<void> {
    return this.review.accept(copy, values);
  }

  updateCopyValues(copy: ScanCopy, values: Record<string, string>): Promise<void> {
    return this.review.update(copy, values);
  }

  rejectCopy(copy: ScanCopy): Promise<void> {
    return this.review.reject(copy);
  }

  rereadCopy(copy: ScanCopy): Promise<DecodeResult | undefined> {
    return this.review.reread(copy);
  }
}
