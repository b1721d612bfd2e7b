// The console's side of the upload queue: filed and accepted copies handed over, the queue
// drained now and every thirty seconds while online, and each job's progress laid over the list.
import { mayDrainUploads } from "../rules/consoleState";
import { DRAIN_EVERY_MS, PROGRESS_SHOWN_MS, UPLOADED_REFRESH_DELAY_MS } from "./delays";
import { bucketRef, type EngineStore, type Expand } from "./engineState";
import type { ProgressReceiver, UploadQueuePort } from "./ports";

export interface UploadLinkHooks {
  state: EngineStore;
  expand: Expand;
  uploads: UploadQueuePort;
  // Moves on with every change of session or folders: an older job's reports are dropped.
  epoch(): number;
  refreshCopies(force: boolean): Promise<void>;
  // The uploaded count, groups and list should be fetched again.
  uploadedChanged(): void;
}

export class UploadLink {
  private drainTimer: ReturnType<typeof setInterval> | null = null;
  private uploadedTimer: ReturnType<typeof setTimeout> | null = null;
  // When each upload's progress was last laid over its copy.
  private readonly progressShownAt = new Map<string, number>();

  constructor(private readonly hooks: UploadLinkHooks) {}

  handOver(destDir: string): void {
    this.hooks.uploads.runQueuedUpload(destDir, this.receiver()).catch(() => {});
  }

  // Drains now and on a timer while `active`.
  restartDrain(active: boolean): void {
    if (this.drainTimer) clearInterval(this.drainTimer);
    this.drainTimer = null;
    if (!active) return;
    void this.drain();
    this.drainTimer = setInterval(() => void this.drain(), DRAIN_EVERY_MS);
  }

  async drain(): Promise<void> {
    const s = this.hooks.state.get();
    if (!mayDrainUploads(s)) return;
    try {
      await this.hooks.uploads.drainUploadQueue({ ...bucketRef(s, await this.hooks.expand(s.outputFolder!)), username: s.username }, this.receiver());
    } catch (e) {
      console.error("[drainUploadQueue] failed:", e);
    }
  }

  dispose(): void {
    if (this.drainTimer) clearInterval(this.drainTimer);
    if (this.uploadedTimer) clearTimeout(this.uploadedTimer);
    this.drainTimer = this.uploadedTimer = null;
    this.progressShownAt.clear();
  }

  private receiver(): ProgressReceiver {
    const { state, epoch } = this.hooks;
    const started = epoch();
    return (p) => {
      if (started !== epoch()) return;
      const shown = state.get().uploadProgress.get(p.itemName);
      const now = Date.now();
      if (p.status === "uploading" && shown?.status === "uploading" && now - (this.progressShownAt.get(p.itemName) ?? 0) < PROGRESS_SHOWN_MS) return;
      this.progressShownAt.set(p.itemName, now);
      const progress = new Map(state.get().uploadProgress);
      progress.set(p.itemName, p);
      state.set({ uploadProgress: progress });
      if (p.status === "uploading") return;
      void this.hooks.refreshCopies(p.status === "done").then(() => {
        if (started !== epoch()) return;
        const after = new Map(state.get().uploadProgress);
        after.delete(p.itemName);
        this.progressShownAt.delete(p.itemName);
        state.set({ uploadProgress: after });
      });
      if (p.status === "done") {
        if (this.uploadedTimer) clearTimeout(this.uploadedTimer);
        this.uploadedTimer = setTimeout(() => {
          this.uploadedTimer = null;
          this.hooks.uploadedChanged();
        }, UPLOADED_REFRESH_DELAY_MS);
      }
    };
  }
}
