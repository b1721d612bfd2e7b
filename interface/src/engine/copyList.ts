// The list of copies: the session's and user's items of the four buckets, newest first. One
// listing at a time; "completed" (which only grows) at most every ten seconds unless forced.
import { listFolderItems, type Bucket } from "../native/scanning";
import { newestFirst } from "../rules/scanCopy";
import { EMPTY_LISTING, mergeListings, readListing, type Listing } from "../rules/unopenedRecords";
import { bucketRef, type EngineStore, type Expand } from "./engineState";
import { SingleFlight } from "./singleFlight";

export const COMPLETED_RELIST_MS = 10000;

export interface CopyListHooks {
  state: EngineStore;
  expand: Expand;
  // Moves on with every change of session or folders: an older listing is dropped.
  epoch(): number;
}

export class CopyList {
  private completed: { time: number; listing: Listing } | null = null;
  // A request during a listing gets one fresh listing after it.
  private readonly refresher = new SingleFlight<boolean>(
    (force) => this.listOnce(force),
    (a, b) => a || b,
  );

  constructor(private readonly hooks: CopyListHooks) {}

  refresh(force = false): Promise<void> {
    return this.refresher.request(force);
  }

  // The completed items of another session or folder are not this one's.
  forget(): void {
    this.completed = null;
  }

  private async listOnce(force: boolean): Promise<void> {
    const { state, epoch } = this.hooks;
    const s = state.get();
    const started = epoch();
    if (!s.outputFolder || !s.formatUuid) return;
    const ref = bucketRef(s, await this.hooks.expand(s.outputFolder));
    const now = Date.now();
    const listCompleted = force || !this.completed || now - this.completed.time > COMPLETED_RELIST_MS;
    const buckets: Bucket[] = ["pending", "queue", "rejected"];
    if (listCompleted) buckets.push("completed");
    const list = async (bucket: Bucket) => readListing(await listFolderItems(ref, bucket).catch(() => []), bucket, s.formatUuid, s.username);
    const lists = await Promise.all(buckets.map(list));
    if (started !== epoch()) return;
    const [pending = EMPTY_LISTING, queue = EMPTY_LISTING, rejected = EMPTY_LISTING, completed = EMPTY_LISTING] = lists;
    if (listCompleted) this.completed = { time: now, listing: completed };
    // A copy that left the queue while the buckets were listed was uploaded after an older
    // listing of "completed": list it again, or the copy would drop out of view until then.
    const seen = new Set([pending, queue, rejected, this.completed?.listing ?? EMPTY_LISTING].flatMap((l) => l.copies).map((c) => c.stem));
    if (!listCompleted && state.get().storedCopies.some((c) => c.folder === "queue" && !seen.has(c.stem))) {
      const fresh = await list("completed");
      if (started !== epoch()) return;
      this.completed = { time: Date.now(), listing: fresh };
    }
    const all = mergeListings([pending, queue, rejected, this.completed?.listing ?? EMPTY_LISTING]);
    state.set({ storedCopies: newestFirst(all.copies), unopened: all.unopened, openedRecords: all.opened, copiesLoaded: true });
  }
}
