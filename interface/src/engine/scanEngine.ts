// The scanning console engine: the folder watch and poll, the reading loop, the list of copies,
// the review operations and the hand-over to the upload queue. One engine per mounted console;
// everything runs on the page's one event thread, interleaved at every await, so every await is
// followed by a check that the world it started in still holds.
import { onScanFoldersChanged, path, unwatchScanFolders, watchScanFolders, type WatchStatus } from "../native";
import {
  cachedBlankPage,
  countInputPdfs,
  listFolderItems,
  movePendingItem,
  nextPendingFile,
  readJson,
  scanAlign,
  scanDecode,
  scanExtract,
  storeBlankPage,
  strayInputFiles,
  writeJson,
  writeJsonField,
  type Bucket,
  type BucketRef,
  type DecodeResult,
  type StrayFiles,
} from "../native/scanning";
import { blankPageKey, looksLikeBlankPage } from "../rules/blankPage";
import { bytesToBase64 } from "../service/storage";
import { consoleState, mayAutoStart, mayDrainUploads, STREAK_STOP_TEXT, type ConsoleState, type PauseReason } from "../rules/consoleState";
import { expandHome, toHomeForm } from "../rules/homeFolder";
import type { ExamSession, PolicyTemplate } from "../rules/policyTemplate";
import {
  acceptSettlesDuplicateCheck,
  liveCopies,
  newestFirst,
  sessionCopies,
  type ReadingSession,
  type ScanCopy,
  type UploadProgress,
} from "../rules/scanCopy";
import { correctedFields, parsedFields, withEditedValues } from "../rules/scanRecord";
import { checkDuplicates } from "./duplicateCheck";
import { EMPTY_LISTING, mergeListings, readListing, type Listing, type UnopenedItem } from "../rules/unopenedRecords";
import { FolderSettingsStore } from "./folderSettings";
import { Observable } from "./observable";
import { noUploads, type ConsoleService, type ProgressReceiver, type UploadQueuePort } from "./ports";
import { AlreadyFiled, FilingError, readCopy, type FileSnapshot } from "./readCopy";
import { SingleFlight } from "./singleFlight";
import { errorText, lastPathPart } from "./text";
import { Waker } from "./wake";

export const POLL_MS = 2000;
export const FULL_TICK_EVERY = 15;
export const SETTLING_WAIT_MS = 1000;
export const WATCHED_WAIT_MS = 30000;
export const UNWATCHED_WAIT_MS = 2000;
export const COMPLETED_RELIST_MS = 10000;
export const DRAIN_EVERY_MS = 30000;
export const UPLOADED_REFRESH_DELAY_MS = 1500;
export { DUPLICATE_CHECK_LIMIT_MS } from "./duplicateCheck";
const STREAK_LIMIT = 3;

export interface EngineState {
  examSession: ExamSession | null;
  template: PolicyTemplate | null;
  formatUuid: string;
  windowShortName: string;
  formatShortName: string;
  policyUuid: string;
  username: string;
  enabled: boolean;
  online: boolean;
  inputFolder: string | null;
  outputFolder: string | null;
  foldersHydrated: boolean;
  pauseOnIssue: boolean;
  folderReachable: boolean | null;
  inFolder: number;
  // What the watch folder holds that will never be read (null until counted).
  strays: StrayFiles | null;
  running: boolean;
  readingFile: string | null;
  pauseReason: PauseReason | null;
  error: string | null;
  // Something the run passed over that the user should know of; it does not stop the run.
  notice: string | null;
  attentionStem: string | null;
  session: ReadingSession | null;
  lastStem: string | null;
  storedCopies: ScanCopy[];
  // Items of the output folder whose record did not open, and how many records did.
  unopened: UnopenedItem[];
  openedRecords: number;
  copiesLoaded: boolean;
  uploadProgress: ReadonlyMap<string, UploadProgress>;
  blankPath: string | null;
}

// What an exam-session or user change clears.
const SESSION_RESET = {
  running: false,
  readingFile: null,
  pauseReason: null,
  error: null,
  notice: null,
  attentionStem: null,
  session: null,
  lastStem: null,
  storedCopies: [],
  unopened: [],
  openedRecords: 0,
  copiesLoaded: false,
} satisfies Partial<EngineState>;

const INITIAL: EngineState = {
  ...SESSION_RESET,
  examSession: null,
  template: null,
  formatUuid: "",
  windowShortName: "",
  formatShortName: "",
  policyUuid: "",
  username: "",
  enabled: false,
  online: true,
  inputFolder: null,
  outputFolder: null,
  foldersHydrated: false,
  pauseOnIssue: true,
  folderReachable: null,
  inFolder: 0,
  strays: null,
  uploadProgress: new Map(),
  blankPath: null,
};

// What the views read besides the state itself.
export const selectCopies = (s: EngineState) => liveCopies(s.storedCopies, s.uploadProgress, s.online);
export const selectSessionCopies = (s: EngineState) => sessionCopies(selectCopies(s), s.session);
export const selectFoldersConfigured = (s: EngineState) => !!s.inputFolder && !!s.outputFolder;
export const selectFolderEmpty = (s: EngineState) =>
  s.running && s.readingFile === null && s.inFolder === 0 && (s.session?.reads.length ?? 0) > 0;
export const selectConsoleState = (s: EngineState): ConsoleState =>
  consoleState({
    hasExamSession: s.examSession !== null,
    running: s.running,
    online: s.online,
    pauseReason: s.pauseReason,
    hasReadingSession: s.session !== null,
  });

export interface EngineDeps {
  service: ConsoleService;
  uploads?: UploadQueuePort;
  // Tells the views that the uploaded count, groups and list should be fetched again.
  onUploadedSheetsChanged?: () => void;
  settings?: FolderSettingsStore;
}

interface WatchSetup {
  torn: boolean;
  timer: ReturnType<typeof setInterval>;
  unlisten: (() => void) | null;
}

export class ScanEngine {
  readonly state = new Observable<EngineState>(INITIAL);

  private stop = true;
  private generation = 0;
  private loopActive = false;
  private loopGeneration = -1;
  private restartPending = false;
  private streak = 0;
  private watch: WatchStatus = { input: false, output: false };
  private readonly waker = new Waker();
  private lastCount: { folder: string; count: number } | null = null;
  private completed: { time: number; listing: Listing } | null = null;
  // PDFs this session could not file: named in the error, passed over on the next run.
  private readonly unfileable = new Set<string>();
  private blankKey: string | null = null;
  private blankReady: Promise<void> = Promise.resolve();
  private readonly refresher = new SingleFlight<boolean>(
    (force) => this.refreshOnce(force),
    (a, b) => a || b,
  );
  private watchSetup: WatchSetup | null = null;
  private drainTimer: ReturnType<typeof setInterval> | null = null;
  private uploadedTimer: ReturnType<typeof setTimeout> | null = null;
  private mounted = false;
  private readonly uploads: UploadQueuePort;
  private readonly settings: FolderSettingsStore;

  constructor(private readonly deps: EngineDeps) {
    this.uploads = deps.uploads ?? noUploads;
    this.settings = deps.settings ?? new FolderSettingsStore();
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
    this.restartWatch();
    this.restartDrain();
  }

  dispose(): void {
    this.mounted = false;
    this.generation++;
    this.stop = true;
    this.waker.wake();
    this.teardownWatch();
    if (this.drainTimer) clearInterval(this.drainTimer);
    if (this.uploadedTimer) clearTimeout(this.uploadedTimer);
    this.drainTimer = this.uploadedTimer = null;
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
    this.loadBlankPage();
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
      const wasRunning = this.s.running && !this.stop;
      this.generation++;
      this.stop = true;
      this.waker.wake();
      this.lastCount = null;
      this.completed = null;
      this.unfileable.clear();
      this.state.set({ running: false, readingFile: null });
      if (outputChanged) this.state.set({ storedCopies: [], unopened: [], openedRecords: 0, copiesLoaded: false, uploadProgress: new Map() });
      if (wasRunning) this.start();
      if (this.mounted) {
        this.restartWatch();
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
    this.generation++;
    this.stop = true;
    this.restartPending = false;
    this.streak = 0;
    this.waker.wake();
    this.lastCount = null;
    this.completed = null;
    this.unfileable.clear();
    this.state.set({ ...SESSION_RESET, uploadProgress: new Map() });
    if (this.mounted) {
      this.restartWatch();
      this.restartDrain();
    }
  }

  // ---- folders -----------------------------------------------------------------------------

  private async expand(stored: string): Promise<string> {
    return stored.startsWith("~") ? expandHome(stored, await path.homeDir()) : stored;
  }

  private restartWatch(): void {
    this.teardownWatch();
    let tick = 0;
    const setup: WatchSetup = {
      torn: false,
      unlisten: null,
      timer: setInterval(() => {
        tick++;
        const full = tick % FULL_TICK_EVERY === 0;
        if (full || !this.watch.input) void this.countWatchFolder();
        if (full || !this.watch.output) void this.refreshCopies();
      }, POLL_MS),
    };
    this.watchSetup = setup;
    void this.refreshCopies();
    void this.countWatchFolder();
    void this.startWatch(setup);
  }

  private async startWatch(setup: WatchSetup): Promise<void> {
    const { inputFolder, outputFolder } = this.s;
    let input: string | null = null;
    let output: string | null = null;
    try {
      input = inputFolder && (await this.expand(inputFolder));
      output = outputFolder && (await this.expand(outputFolder));
    } catch {
      input = output = null;
    }
    if (setup.torn) return;
    let unlisten: (() => void) | null = null;
    try {
      unlisten = await onScanFoldersChanged((changed) => {
        if (setup.torn) return;
        if (changed.input) {
          void this.countWatchFolder();
          this.waker.wake();
        }
        if (changed.output) void this.refreshCopies();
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
    if (!setup.torn) this.watch = { input: !!status.input, output: !!status.output };
  }

  private teardownWatch(): void {
    const setup = this.watchSetup;
    if (!setup) return;
    setup.torn = true;
    clearInterval(setup.timer);
    setup.unlisten?.();
    this.watchSetup = null;
    this.watch = { input: false, output: false };
    unwatchScanFolders().catch(() => {});
  }

  private async countWatchFolder(): Promise<void> {
    const stored = this.s.inputFolder;
    const generation = this.generation;
    if (!stored) {
      this.state.set({ folderReachable: null, strays: null });
      return;
    }
    try {
      const folder = await this.expand(stored);
      const count = await countInputPdfs(folder);
      if (generation !== this.generation) return;
      const previous = this.lastCount;
      this.lastCount = { folder, count };
      this.state.set({ inFolder: count, folderReachable: true });
      if (previous && previous.folder === folder && count > previous.count) this.autoStart();
      const strays = await strayInputFiles(folder).catch(() => null);
      if (generation === this.generation) this.state.set({ strays });
    } catch {
      if (generation === this.generation) this.state.set({ folderReachable: false, strays: null });
    }
  }

  private autoStart(): void {
    const s = this.s;
    const allowed = mayAutoStart({
      enabled: s.enabled,
      foldersConfigured: selectFoldersConfigured(s),
      hasTemplate: s.template !== null,
      pauseReason: s.pauseReason,
    });
    if (allowed && !s.running) this.start();
  }

  // ---- list of copies ----------------------------------------------------------------------

  // One listing at a time; a request during a listing gets one fresh listing after it.
  refreshCopies(force = false): Promise<void> {
    return this.refresher.request(force);
  }

  private async refreshOnce(force: boolean): Promise<void> {
    const s = this.s;
    const generation = this.generation;
    if (!s.outputFolder || !s.formatUuid) return;
    const ref: BucketRef = {
      outputFolder: await this.expand(s.outputFolder),
      windowShortName: s.windowShortName,
      formatShortName: s.formatShortName,
    };
    const now = Date.now();
    const listCompleted = force || !this.completed || now - this.completed.time > COMPLETED_RELIST_MS;
    const buckets: Bucket[] = ["pending", "queue", "rejected"];
    if (listCompleted) buckets.push("completed");
    const list = async (bucket: Bucket) => readListing(await listFolderItems(ref, bucket).catch(() => []), bucket, s.formatUuid, s.username);
    const lists = await Promise.all(buckets.map(list));
    if (generation !== this.generation) return;
    const [pending = EMPTY_LISTING, queue = EMPTY_LISTING, rejected = EMPTY_LISTING, completed = EMPTY_LISTING] = lists;
    if (listCompleted) this.completed = { time: now, listing: completed };
    // A copy that left the queue while the buckets were listed was uploaded after an older
    // listing of "completed": list it again, or the copy would drop out of view until then.
    const seen = new Set([pending, queue, rejected, this.completed?.listing ?? EMPTY_LISTING].flatMap((l) => l.copies).map((c) => c.stem));
    if (!listCompleted && this.s.storedCopies.some((c) => c.folder === "queue" && !seen.has(c.stem))) {
      const fresh = await list("completed");
      if (generation !== this.generation) return;
      this.completed = { time: Date.now(), listing: fresh };
    }
    const all = mergeListings([pending, queue, rejected, this.completed?.listing ?? EMPTY_LISTING]);
    this.state.set({ storedCopies: newestFirst(all.copies), unopened: all.unopened, openedRecords: all.opened, copiesLoaded: true });
  }

  // ---- run loop ----------------------------------------------------------------------------

  start(): void {
    if (this.loopActive && this.loopGeneration !== this.generation) {
      this.restartPending = true;
      this.state.set({ running: true });
      return;
    }
    if (this.loopActive) {
      this.stop = false;
      this.state.set({ pauseReason: null, attentionStem: null, running: true });
      return;
    }
    this.stop = false;
    this.streak = 0;
    this.state.set({
      error: null,
      notice: null,
      pauseReason: null,
      attentionStem: null,
      running: true,
      session: this.s.session ?? { startedAt: Date.now(), reads: [] },
    });
    this.runLoop();
  }

  pause(): void {
    this.stop = true;
    this.waker.wake();
    this.state.set({ pauseReason: "manual" });
  }

  dismissAttention(): void {
    this.state.set({ attentionStem: null });
  }

  dismissNotice(): void {
    this.state.set({ notice: null });
  }

  // Marks the loop active before anything is awaited, so a second Start sees it.
  private runLoop(): void {
    const s = this.s;
    if (!s.inputFolder || !s.outputFolder || !s.template) {
      this.stop = true;
      this.state.set({ running: false });
      return;
    }
    const generation = this.generation;
    this.loopActive = true;
    this.loopGeneration = generation;
    this.waker.forget();
    void this.loop(generation, s.inputFolder, s.outputFolder);
  }

  private async loop(G: number, storedInput: string, storedOutput: string): Promise<void> {
    const mustStop = () => this.stop || this.generation !== G;
    try {
      const input = await this.expand(storedInput);
      const output = await this.expand(storedOutput);
      while (!mustStop()) {
        const file = await nextPendingFile(input, [...this.unfileable]);
        if (mustStop()) break;
        if (!file) {
          const count = await countInputPdfs(input);
          if (mustStop()) break;
          await this.waker.wait(count > 0 ? SETTLING_WAIT_MS : this.watch.input ? WATCHED_WAIT_MS : UNWATCHED_WAIT_MS);
          continue;
        }
        const snapshot = await this.fileSnapshot(output);
        if (mustStop() || !snapshot) break;
        this.state.set({ readingFile: lastPathPart(file) });
        let filed;
        try {
          filed = await readCopy(file, snapshot, {
            mustStop,
            duplicateCount: (formatUuid, result) => this.duplicateCount(formatUuid, result),
          });
        } catch (e) {
          if (!(e instanceof AlreadyFiled)) throw e;
          // Passed over for this session; the run goes on, and the user is told why.
          if (this.generation === G) {
            this.unfileable.add(e.pdfPath);
            this.state.set({ notice: e.message });
          }
          continue;
        } finally {
          if (this.generation === G) this.state.set({ readingFile: null });
        }
        // An old loop's filing is done; it touches nothing of the session that replaced it.
        if (this.generation !== G || !filed) continue;
        const session = this.s.session;
        this.state.set({
          lastStem: filed.stem,
          session: session && {
            ...session,
            reads: [...session.reads, { stem: filed.stem, at: Date.now(), durationMs: Date.now() - filed.startedAt }],
          },
        });
        await this.refreshCopies();
        if (this.generation !== G) continue;
        if (filed.decision === "queue" && this.s.online) this.handOver(filed.destDir);
        if (filed.decision === "pending" && this.s.pauseOnIssue) {
          this.stop = true;
          this.state.set({ attentionStem: filed.stem, pauseReason: "review" });
        }
        if (filed.answer === "read-error") {
          this.streak++;
          if (this.streak >= STREAK_LIMIT) {
            this.streak = 0;
            this.stop = true;
            this.state.set({ error: STREAK_STOP_TEXT, pauseReason: "error" });
          }
        } else {
          this.streak = 0;
        }
      }
    } catch (e) {
      if (!mustStop()) {
        if (e instanceof FilingError) this.unfileable.add(e.pdfPath);
        this.state.set({ error: e instanceof FilingError ? e.message : errorText(e), pauseReason: "error" });
      }
    }
    // No await from the last stop test to here: a Resume in between would be lost.
    this.loopActive = false;
    if (this.generation === G) {
      this.stop = true;
      this.state.set({ running: false });
    } else if (this.restartPending) {
      this.restartPending = false;
      this.start();
    }
  }

  // Everything one file is read and filed with, taken once, after any blank-page load under way.
  private async fileSnapshot(outputFolder: string): Promise<FileSnapshot | null> {
    let ready: Promise<void>;
    do {
      ready = this.blankReady;
      await ready;
    } while (ready !== this.blankReady);
    const s = this.s;
    if (!s.template) return null;
    return {
      template: s.template,
      formatUuid: s.formatUuid,
      windowShortName: s.windowShortName,
      formatShortName: s.formatShortName,
      username: s.username,
      blankPath: s.blankPath,
      outputFolder,
    };
  }

  private async duplicateCount(formatUuid: string, result: DecodeResult): Promise<number | null> {
    if (!this.s.online) return null;
    return checkDuplicates(this.deps.service, formatUuid, parsedFields(result));
  }

  // ---- blank page ------------------------------------------------------------------------

  private loadBlankPage(): void {
    const { policyUuid, template } = this.s;
    const key = blankPageKey(policyUuid, template);
    if (key === this.blankKey) return;
    this.blankKey = key;
    this.state.set({ blankPath: null });
    if (!key) {
      this.blankReady = Promise.resolve();
      return;
    }
    this.blankReady = (async () => {
      let found: string | null = null;
      try {
        found = await cachedBlankPage(key);
        if (found === null && this.blankKey === key) {
          const bytes = await this.deps.service.blankPage(policyUuid);
          if (bytes && looksLikeBlankPage(bytes) && this.blankKey === key) {
            found = await storeBlankPage(key, bytesToBase64(bytes));
          }
        }
      } catch {
        found = null;
      }
      if (this.blankKey === key) this.state.set({ blankPath: found });
    })();
  }

  // ---- uploads -----------------------------------------------------------------------------

  private progressReceiver(): ProgressReceiver {
    const generation = this.generation;
    return (p) => {
      if (generation !== this.generation) return;
      const progress = new Map(this.s.uploadProgress);
      progress.set(p.stem, p);
      this.state.set({ uploadProgress: progress });
      if (p.status === "uploading") return;
      void this.refreshCopies(p.status === "done").then(() => {
        if (generation !== this.generation) return;
        const after = new Map(this.s.uploadProgress);
        after.delete(p.stem);
        this.state.set({ uploadProgress: after });
      });
      if (p.status === "done") {
        if (this.uploadedTimer) clearTimeout(this.uploadedTimer);
        this.uploadedTimer = setTimeout(() => {
          this.uploadedTimer = null;
          this.deps.onUploadedSheetsChanged?.();
        }, UPLOADED_REFRESH_DELAY_MS);
      }
    };
  }

  private handOver(destDir: string): void {
    this.uploads.runQueuedUpload(destDir, this.progressReceiver()).catch(() => {});
  }

  private restartDrain(): void {
    if (this.drainTimer) clearInterval(this.drainTimer);
    this.drainTimer = null;
    if (!this.s.online || !this.mounted) return;
    void this.drain();
    this.drainTimer = setInterval(() => void this.drain(), DRAIN_EVERY_MS);
  }

  private async drain(): Promise<void> {
    const s = this.s;
    if (!mayDrainUploads(s)) return;
    try {
      const outputFolder = await this.expand(s.outputFolder!);
      await this.uploads.drainUploadQueue(
        { outputFolder, windowShortName: s.windowShortName, formatShortName: s.formatShortName, username: s.username },
        this.progressReceiver(),
      );
    } catch (e) {
      console.error("[drainUploadQueue] failed:", e);
    }
  }

  retryUploads(): void {
    void this.drain();
  }

  // ---- review ------------------------------------------------------------------------------

  private async bucketRef(): Promise<BucketRef | null> {
    const s = this.s;
    if (!s.outputFolder) return null;
    return { outputFolder: await this.expand(s.outputFolder), windowShortName: s.windowShortName, formatShortName: s.formatShortName };
  }

  // `corrected`: the fields a person changed; a fresh reading has none.
  async rewriteRecordResult(dir: string, stem: string, result: DecodeResult, corrected: readonly string[]): Promise<void> {
    const recordPath = `${dir}/${stem}.bkl`;
    const record = JSON.parse(await readJson(recordPath));
    record.result = result;
    if (corrected.length > 0) record.corrected_fields = corrected;
    else delete record.corrected_fields;
    await writeJson(recordPath, JSON.stringify(record));
  }

  async acceptCopy(copy: ScanCopy, values?: Record<string, string>): Promise<void> {
    const ref = await this.bucketRef();
    if (!ref || !copy.result) return;
    if (values) await this.rewriteRecordResult(copy.dir, copy.stem, withEditedValues(copy.result, values), correctedFields(copy.result, values, copy.correctedFields));
    if (copy.serverRejection) await writeJsonField(`${copy.dir}/${copy.stem}.bkl`, "server_rejection", "");
    if (acceptSettlesDuplicateCheck(copy)) await writeJsonField(`${copy.dir}/${copy.stem}.bkl`, "duplicates_unchecked", "");
    const { dest_dir } = await movePendingItem(ref, copy.stem, "accept");
    await this.refreshCopies();
    if (this.s.online) this.handOver(dest_dir.replace(/\\/g, "/"));
  }

  async updateCopyValues(copy: ScanCopy, values: Record<string, string>): Promise<void> {
    if (!copy.result) return;
    await this.rewriteRecordResult(copy.dir, copy.stem, withEditedValues(copy.result, values), correctedFields(copy.result, values, copy.correctedFields));
    await this.refreshCopies();
  }

  async rejectCopy(copy: ScanCopy): Promise<void> {
    const ref = await this.bucketRef();
    if (!ref) return;
    await movePendingItem(ref, copy.stem, "reject");
    await this.refreshCopies();
  }

  async rereadCopy(copy: ScanCopy): Promise<DecodeResult | undefined> {
    const template = this.s.template;
    if (!template) return undefined;
    await this.blankReady;
    const pdfPath = `${copy.dir}/${copy.stem}.pdf`;
    await scanExtract(pdfPath);
    await scanAlign(pdfPath, template);
    const result = await scanDecode(pdfPath, template, this.s.blankPath);
    await this.rewriteRecordResult(copy.dir, copy.stem, result, []);
    await this.refreshCopies();
    return result;
  }
}
