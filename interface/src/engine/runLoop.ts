// The run loop: one file at a time from the input folder, read and filed on a snapshot taken when
// it was picked up, with the waits between files. What the run is doing is its phase in the
// engine's state (rules/consoleState.ts); the loop only tells it what happened, as events, and
// asks it whether to go on. A loop of a session or folders that were left winds down untouched
// and, if Start came meanwhile, the new one starts after it.
import { nextPendingFile, type Bucket, type DecodeResult, type FolderItem } from "../native/scanning";
import { isLoopActive, nextRun, type RunEvent } from "../rules/consoleState";
import { duplicateFinding } from "../rules/localDuplicates";
import type { ScanCopy } from "../rules/scanCopy";
import { parsedFields, type DuplicateFinding } from "../rules/scanRecord";
import { SETTLING_WAIT_MS, UNWATCHED_WAIT_MS, WATCHED_WAIT_MS } from "./delays";
import type { EngineStore, Expand } from "./engineState";
import { checkDuplicates } from "./duplicateCheck";
import type { ConsoleService } from "./ports";
import { AlreadyFiled, ClaimedElsewhere, FilingError, readCopy, type FileSnapshot } from "./readCopy";
import { errorText, lastPathPart } from "./text";
import { Waker } from "./wake";

export interface RunLoopHooks {
  state: EngineStore;
  expand: Expand;
  service: Pick<ConsoleService, "duplicateCount">;
  // Moves on with every change of session or folders.
  epoch(): number;
  inputWatched(): boolean;
  // Counts the PDFs in the loop's input folder, shown as the folder watch's own counts are.
  countInput(folder: string, epoch: number): Promise<number>;
  // Ends once no blank-page load is under way.
  blankSettled(): Promise<void>;
  // A file was filed: its item joins the list.
  filed(item: FolderItem, bucket: Bucket): void;
  // The copies this station holds, once listed.
  localCopies(): Promise<readonly ScanCopy[]>;
  handOver(destDir: string): void;
}

export class RunLoop {
  // PDFs this session could not file: named in the error, passed over on the next run.
  private readonly unfileable = new Set<string>();
  private readonly waker = new Waker();

  constructor(private readonly hooks: RunLoopHooks) {}

  private send(event: RunEvent): void {
    const { state } = this.hooks;
    state.set({ run: nextRun(state.get().run, event) });
  }

  private get phase() {
    return this.hooks.state.get().run.phase;
  }

  // A folder event: a waiting loop looks again.
  wake(): void {
    this.waker.wake();
  }

  start(): void {
    const s = this.hooks.state.get();
    const wasIdle = this.phase.kind === "idle";
    this.send({ type: "start", epoch: this.hooks.epoch(), ready: !!s.inputFolder && !!s.outputFolder && !!s.template, now: Date.now() });
    // A new loop is marked active before anything is awaited, so a second Start sees it.
    const phase = this.phase;
    if (wasIdle && phase.kind === "waiting") {
      this.waker.forget();
      void this.loop(phase.epoch, s.inputFolder!, s.outputFolder!);
    }
  }

  pause(): void {
    this.send({ type: "pause" });
    this.waker.wake();
  }

  // The session or folders were left (the epoch has moved on).
  leave(what: "session" | "folders" | "dispose"): void {
    this.send({ type: "leave", what });
    this.unfileable.clear();
    this.waker.wake();
  }

  dismissAttention(): void {
    this.send({ type: "dismiss-attention" });
  }

  dismissNotice(): void {
    this.send({ type: "dismiss-notice" });
  }

  // Every copy the run paused for is settled, and it cannot go on by itself.
  reviewSettled(): void {
    this.send({ type: "review-settled" });
  }

  // Whether the loop is running and wanted (not paused, not winding down).
  get active(): boolean {
    return isLoopActive(this.phase, this.hooks.epoch());
  }

  private async loop(epoch: number, storedInput: string, storedOutput: string): Promise<void> {
    const { state } = this.hooks;
    const mustStop = () => !isLoopActive(this.phase, epoch);
    const current = () => this.hooks.epoch() === epoch;
    try {
      const input = await this.hooks.expand(storedInput);
      const output = await this.hooks.expand(storedOutput);
      while (!mustStop()) {
        const file = await nextPendingFile(input, [...this.unfileable]);
        if (mustStop()) break;
        if (!file) {
          const count = await this.hooks.countInput(input, epoch);
          if (mustStop()) break;
          await this.waker.wait(count > 0 ? SETTLING_WAIT_MS : this.hooks.inputWatched() ? WATCHED_WAIT_MS : UNWATCHED_WAIT_MS);
          continue;
        }
        const snapshot = await this.snapshot(output);
        if (mustStop() || !snapshot) break;
        this.send({ type: "reading", epoch, file: lastPathPart(file) });
        let filed;
        try {
          filed = await readCopy(file, snapshot, {
            mustStop,
            duplicates: (formatUuid, result) => this.duplicates(formatUuid, result),
          });
        } catch (e) {
          if (!(e instanceof AlreadyFiled || e instanceof ClaimedElsewhere)) throw e;
          // Passed over for this session; the run goes on, and the user is told why.
          if (current()) {
            this.unfileable.add(e.pdfPath);
            this.send({ type: "passed-over", text: e.message });
          }
          continue;
        } finally {
          this.send({ type: "waiting", epoch });
        }
        // An old loop's filing is done; it touches nothing of the session that replaced it.
        if (!current() || !filed) continue;
        this.hooks.filed(filed.item, filed.decision);
        if (filed.decision === "queue" && state.get().online) this.hooks.handOver(filed.item.dir);
        const now = Date.now();
        this.send({
          type: "filed",
          itemName: filed.item.stem,
          at: now,
          durationMs: now - filed.startedAt,
          unread: filed.answer === "read-error",
          reviewPause: filed.decision === "pending" && state.get().pauseOnIssue,
        });
      }
    } catch (e) {
      if (!mustStop()) {
        if (e instanceof FilingError) this.unfileable.add(e.pdfPath);
        this.send({ type: "failed", text: e instanceof FilingError ? e.message : errorText(e) });
      }
    }
    // No await from the last stop test to here: a Resume in between would be lost.
    const ended = this.phase;
    this.send({ type: "ended" });
    if (!current() && ended.kind === "leaving" && ended.restart) this.start();
  }

  // Everything one file is read and filed with, taken once, after any blank-page load under way.
  private async snapshot(outputFolder: string): Promise<FileSnapshot | null> {
    await this.hooks.blankSettled();
    const s = this.hooks.state.get();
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

  // The service's count (none offline, or without an answer in time: the upload checks the copy
  // again) beside this station's own copies, which the service does not know until uploaded.
  private async duplicates(formatUuid: string, result: DecodeResult): Promise<DuplicateFinding> {
    const fields = parsedFields(result);
    const count = this.hooks.state.get().online ? await checkDuplicates(this.hooks.service, formatUuid, fields) : null;
    return duplicateFinding(count, await this.hooks.localCopies(), formatUuid, fields);
  }
}
