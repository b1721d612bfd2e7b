// The list of copies: the session's and user's items of the four buckets, newest first. One
// listing at a time; "completed" (which only grows) at most every ten seconds unless forced. A
// filing's reply names its item, which joins the list without the buckets being listed again.
import type { Bucket, FolderItem } from "../native/scanning";
import { listFolderItems } from "../native/scanning";
import { newestFirst, toScanCopy, type ScanCopy } from "../rules/scanCopy";
import { EMPTY_LISTING, mergeListings, readListing, withoutItems, type Listing } from "../rules/unopenedRecords";
import { slashed } from "../rules/paths";
import { sameData, sameItems } from "../rules/sameness";
import { bucketRef, type EngineStore, type Expand } from "./engineState";
import { COMPLETED_RELIST_MS } from "./delays";
import { SingleFlight } from "./singleFlight";

// How many filed item folders are remembered as the console's own when the watch reports them.
const OWN_FOLDERS_KEPT = 500;

export interface CopyListHooks {
  state: EngineStore;
  expand: Expand;
  // Moves on with every change of session or folders: an older listing is dropped.
  epoch(): number;
  // The list shown changed.
  shown(): void;
}

interface Parsed {
  json: string;
  folder: Bucket;
  copy: ScanCopy;
}

interface Filed {
  // When the reply came, in the order listings begin: a listing begun after it shows the item.
  seq: number;
  listing: Listing;
}

const itemNamesOf = (l: Listing) => [...l.copies.map((c) => c.itemName), ...l.unopened.map((u) => u.itemName)];

export class CopyList {
  private completed: { time: number; listing: Listing } | null = null;
  // The last listing of "pending", "queue" and "rejected", and the filings since it began.
  private listed: Listing[] = [];
  private filings: Filed[] = [];
  private seq = 0;
  private readonly ownFolders = new Set<string>();
  // The copy made of each shown item's record, by item folder: a record listed again unchanged
  // gives the same copy, so the views draw again only the copies that changed.
  private parsed = new Map<string, Parsed>();
  private readonly parse = (item: FolderItem, folder: Bucket): ScanCopy | null => {
    const known = this.parsed.get(item.dir);
    if (known && known.json === item.json && known.folder === folder) return known.copy;
    const copy = toScanCopy(item, folder);
    if (copy && item.json !== null) this.parsed.set(item.dir, { json: item.json, folder, copy });
    return copy;
  };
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
    this.listed = [];
    this.filings = [];
    this.ownFolders.clear();
    this.parsed.clear();
  }

  // A filing of this session: its item joins the list as it stands.
  filed(item: FolderItem, bucket: Bucket): void {
    const s = this.hooks.state.get();
    this.filings.push({ seq: ++this.seq, listing: readListing([item], bucket, s.formatUuid, s.username, this.parse) });
    this.ownFolders.add(item.dir);
    if (this.ownFolders.size > OWN_FOLDERS_KEPT) this.ownFolders.delete(this.ownFolders.values().next().value!);
    this.show(false);
  }

  // Whether every change the watch names lies in an item folder this console filed (and so is
  // on the list already). Unnamed changes are someone else's.
  onlyOwnChanges(paths: readonly string[] | undefined): boolean {
    if (!paths) return false;
    return paths.every((p) => {
      const path = slashed(p);
      for (let cut = path.length; cut > 0; cut = path.lastIndexOf("/", cut - 1)) {
        if (this.ownFolders.has(path.slice(0, cut))) return true;
      }
      return false;
    });
  }

  private async listOnce(force: boolean): Promise<void> {
    const { state, epoch } = this.hooks;
    const s = state.get();
    const started = epoch();
    const begun = ++this.seq;
    if (!s.outputFolder || !s.formatUuid) return;
    const ref = bucketRef(s, await this.hooks.expand(s.outputFolder));
    const now = Date.now();
    const listCompleted = force || !this.completed || now - this.completed.time > COMPLETED_RELIST_MS;
    const buckets: Bucket[] = ["pending", "queue", "rejected"];
    if (listCompleted) buckets.push("completed");
    const list = async (bucket: Bucket) => readListing(await listFolderItems(ref, bucket).catch(() => []), bucket, s.formatUuid, s.username, this.parse);
    const lists = await Promise.all(buckets.map(list));
    if (started !== epoch()) return;
    const [pending = EMPTY_LISTING, queue = EMPTY_LISTING, rejected = EMPTY_LISTING, completed = EMPTY_LISTING] = lists;
    if (listCompleted) this.completed = { time: now, listing: completed };
    // Filings answered before this listing began are in it; later ones are laid over it.
    this.filings = this.filings.filter((f) => f.seq > begun);
    // A copy that left the queue while the buckets were listed was uploaded after an older
    // listing of "completed": list it again, or the copy would drop out of view until then.
    const seen = new Set([pending, queue, rejected, this.completed?.listing ?? EMPTY_LISTING, ...this.filings.map((f) => f.listing)].flatMap(itemNamesOf));
    if (!listCompleted && state.get().storedCopies.some((c) => c.folder === "queue" && !seen.has(c.itemName))) {
      const fresh = await list("completed");
      if (started !== epoch()) return;
      this.completed = { time: Date.now(), listing: fresh };
    }
    this.listed = [pending, queue, rejected];
    this.show(true);
  }

  // The last listing with the filings since laid over it: a filed item replaces what the listing
  // held under its name.
  private show(listed: boolean): void {
    const overlay = mergeListings(this.filings.map((f) => f.listing));
    const newer = new Set(itemNamesOf(overlay));
    const base = mergeListings([...this.listed, this.completed?.listing ?? EMPTY_LISTING]);
    const all = mergeListings([withoutItems(base, newer), overlay]);
    const shown = new Set(all.copies.map((c) => c.dir));
    for (const dir of this.parsed.keys()) if (!shown.has(dir)) this.parsed.delete(dir);
    // A listing that found what is shown already changes nothing in view.
    const s = this.hooks.state.get();
    const copies = newestFirst(all.copies);
    this.hooks.state.set({
      storedCopies: sameItems(copies, s.storedCopies) ? s.storedCopies : copies,
      unopened: sameData(all.unopened, s.unopened) ? s.unopened : all.unopened,
      openedRecords: all.opened,
      ...(listed ? { copiesLoaded: true } : {}),
    });
    this.hooks.shown();
  }
}
