// The run loop: one file at a time from the input folder, read and filed on a snapshot taken when
// it was picked up, with the waits between files, the pauses (by hand, for review, on errors) and
// the three-unreadable-in-a-row stop. Its state is one phase; a loop of a session or folders
// that were left winds down untouched and, if Start came meanwhile, the new one starts after it.
import { nextPendingFile, type Bucket, type DecodeResult, type FolderItem } from "../native/scanning";
import { STREAK_STOP_TEXT, type PauseReason } from "../rules/consoleState";
import { parsedFields } from "../rules/scanRecord";
import type { EngineStore, Expand } from "./engineState";
import { checkDuplicates } from "./duplicateCheck";
import type { ConsoleService } from "./ports";
import { AlreadyFiled, FilingError, readCopy, type FileSnapshot } from "./readCopy";
import { errorText, lastPathPart } from "./text";
import { Waker } from "./wake";

export const SETTLING_WAIT_MS = 1000;
export const WATCHED_WAIT_MS = 30000;
export const UNWATCHED_WAIT_MS = 2000;
const STREAK_LIMIT = 3;

type Active = { kind: "waiting"; epoch: number } | { kind: "reading"; epoch: number; file: string };

export type RunPhase =
  | { kind: "idle" }
  | Active
  // Asked to stop; the loop ends at its next check unless Resume comes first.
  | { kind: "paused"; epoch: number; reason: PauseReason; resume: Active }
  // A loop of a session or folders that were left: it ends at its next check.
  | { kind: "stopped"; epoch: number; restart: boolean };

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
  handOver(destDir: string): void;
}

export class RunLoop {
  private phase: RunPhase = { kind: "idle" };
  private streak = 0;
  // PDFs this session could not file: named in the error, passed over on the next run.
  private readonly unfileable = new Set<string>();
  private readonly waker = new Waker();

  constructor(private readonly hooks: RunLoopHooks) {}

  get current(): RunPhase {
    return this.phase;
  }

  // A folder event: a waiting loop looks again.
  wake(): void {
    this.waker.wake();
  }

  start(): void {
    const { state } = this.hooks;
    const p = this.phase;
    if (p.kind !== "idle" && p.epoch !== this.hooks.epoch()) {
      this.phase = { kind: "stopped", epoch: p.epoch, restart: true };
      state.set({ running: true });
      return;
    }
    if (p.kind !== "idle") {
      if (p.kind === "paused") this.phase = p.resume;
      state.set({ pauseReason: null, attentionStem: null, running: true });
      return;
    }
    this.streak = 0;
    state.set({
      error: null,
      notice: null,
      pauseReason: null,
      attentionStem: null,
      running: true,
      session: state.get().session ?? { startedAt: Date.now(), reads: [] },
    });
    this.begin();
  }

  pause(): void {
    this.halt("manual");
    this.waker.wake();
    this.hooks.state.set({ pauseReason: "manual" });
  }

  // The session or folders were left (the epoch has moved on). `keepRestart`: a Start already
  // asked for still starts the new loop once the old one has ended.
  leave(kind: "session" | "folders" | "dispose"): void {
    const p = this.phase;
    if (p.kind !== "idle") this.phase = { kind: "stopped", epoch: p.epoch, restart: kind === "folders" && p.kind === "stopped" && p.restart };
    if (kind === "session") this.streak = 0;
    this.unfileable.clear();
    this.waker.wake();
  }

  // Whether the loop is running and wanted (not paused, not winding down).
  get active(): boolean {
    return this.phase.kind === "waiting" || this.phase.kind === "reading";
  }

  private halt(reason: PauseReason): void {
    const p = this.phase;
    if (p.kind === "waiting" || p.kind === "reading") this.phase = { kind: "paused", epoch: p.epoch, reason, resume: p };
    else if (p.kind === "paused") this.phase = { ...p, reason };
  }

  // The loop's own step, unless it was paused or left meanwhile.
  private mark(next: Active): void {
    const p = this.phase;
    if ((p.kind === "waiting" || p.kind === "reading") && p.epoch === next.epoch) this.phase = next;
    else if (p.kind === "paused" && p.epoch === next.epoch) this.phase = { ...p, resume: next };
  }

  // Marks the loop active before anything is awaited, so a second Start sees it.
  private begin(): void {
    const s = this.hooks.state.get();
    if (!s.inputFolder || !s.outputFolder || !s.template) {
      this.hooks.state.set({ running: false });
      return;
    }
    const epoch = this.hooks.epoch();
    this.phase = { kind: "waiting", epoch };
    this.waker.forget();
    void this.loop(epoch, s.inputFolder, s.outputFolder);
  }

  private async loop(G: number, storedInput: string, storedOutput: string): Promise<void> {
    const { state, epoch } = this.hooks;
    const mustStop = () => {
      const p = this.phase;
      return !((p.kind === "waiting" || p.kind === "reading") && p.epoch === G);
    };
    try {
      const input = await this.hooks.expand(storedInput);
      const output = await this.hooks.expand(storedOutput);
      while (!mustStop()) {
        const file = await nextPendingFile(input, [...this.unfileable]);
        if (mustStop()) break;
        if (!file) {
          const count = await this.hooks.countInput(input, G);
          if (mustStop()) break;
          await this.waker.wait(count > 0 ? SETTLING_WAIT_MS : this.hooks.inputWatched() ? WATCHED_WAIT_MS : UNWATCHED_WAIT_MS);
          continue;
        }
        const snapshot = await this.snapshot(output);
        if (mustStop() || !snapshot) break;
        this.mark({ kind: "reading", epoch: G, file });
        state.set({ readingFile: lastPathPart(file) });
        let filed;
        try {
          filed = await readCopy(file, snapshot, {
            mustStop,
            duplicateCount: (formatUuid, result) => this.duplicateCount(formatUuid, result),
          });
        } catch (e) {
          if (!(e instanceof AlreadyFiled)) throw e;
          // Passed over for this session; the run goes on, and the user is told why.
          if (epoch() === G) {
            this.unfileable.add(e.pdfPath);
            state.set({ notice: e.message });
          }
          continue;
        } finally {
          this.mark({ kind: "waiting", epoch: G });
          if (epoch() === G) state.set({ readingFile: null });
        }
        // An old loop's filing is done; it touches nothing of the session that replaced it.
        if (epoch() !== G || !filed) continue;
        const session = state.get().session;
        state.set({
          lastStem: filed.item.stem,
          session: session && {
            ...session,
            reads: [...session.reads, { stem: filed.item.stem, at: Date.now(), durationMs: Date.now() - filed.startedAt }],
          },
        });
        this.hooks.filed(filed.item, filed.decision);
        if (filed.decision === "queue" && state.get().online) this.hooks.handOver(filed.item.dir);
        if (filed.decision === "pending" && state.get().pauseOnIssue) {
          this.halt("review");
          state.set({ attentionStem: filed.item.stem, pauseReason: "review" });
        }
        if (filed.answer === "read-error") {
          this.streak++;
          if (this.streak >= STREAK_LIMIT) {
            this.streak = 0;
            this.halt("error");
            state.set({ error: STREAK_STOP_TEXT, pauseReason: "error" });
          }
        } else {
          this.streak = 0;
        }
      }
    } catch (e) {
      if (!mustStop()) {
        if (e instanceof FilingError) this.unfileable.add(e.pdfPath);
        state.set({ error: e instanceof FilingError ? e.message : errorText(e), pauseReason: "error" });
      }
    }
    // No await from the last stop test to here: a Resume in between would be lost.
    const ended = this.phase;
    this.phase = { kind: "idle" };
    if (epoch() === G) state.set({ running: false });
    else if (ended.kind === "stopped" && ended.restart) this.start();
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

  // null without an answer (offline, failed or late): the upload checks the copy again.
  private async duplicateCount(formatUuid: string, result: DecodeResult): Promise<number | null> {
    if (!this.hooks.state.get().online) return null;
    return checkDuplicates(this.hooks.service, formatUuid, parsedFields(result));
  }
}
