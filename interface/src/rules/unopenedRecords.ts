// Item folders whose record did not open. The native listing names them with the reason; they are
// shown as needing attention instead of vanishing, and never handed to the upload queue.
import type { Bucket, FolderItem, RecordFault } from "../native/scanning";
import { namesText, type Notice } from "./notice";
import { belongsTo, copyFileName, toScanCopy, type ScanCopy } from "./scanCopy";

export interface UnopenedItem {
  itemName: string;
  dir: string;
  folder: Bucket;
  fileName: string;
  error: string;
  fault: RecordFault;
}

// One or more buckets as the console shows them: this user's copies of this exam session, every
// item whose record did not open, and how many records opened at all (anyone's).
export interface Listing {
  copies: ScanCopy[];
  unopened: UnopenedItem[];
  opened: number;
}

export const EMPTY_LISTING: Listing = { copies: [], unopened: [], opened: 0 };

// `parse` reads one record (a caller may hand back the copy it made of the same record before).
export function readListing(
  items: readonly FolderItem[],
  folder: Bucket,
  formatUuid: string,
  username: string,
  parse: (item: FolderItem, folder: Bucket) => ScanCopy | null = toScanCopy,
): Listing {
  const listing: Listing = { copies: [], unopened: [], opened: 0 };
  for (const item of items) {
    const copy = item.json === null ? null : parse(item, folder);
    if (copy) {
      listing.opened++;
      if (belongsTo(copy, formatUuid, username)) listing.copies.push(copy);
      continue;
    }
    // A record that opens to something other than a JSON object cannot be shown either.
    listing.unopened.push({
      itemName: item.stem,
      dir: item.dir,
      folder,
      fileName: copyFileName(item.stem),
      error: item.record_error ?? "the record is not a JSON object",
      fault: item.record_fault ?? "unreadable",
    });
  }
  return listing;
}

export const mergeListings = (listings: readonly Listing[]): Listing => ({
  copies: listings.flatMap((l) => l.copies),
  unopened: listings.flatMap((l) => l.unopened),
  opened: listings.reduce((n, l) => n + l.opened, 0),
});

// The listing without the items of these names; a copy left out no longer counts as opened.
export function withoutItems(listing: Listing, names: ReadonlySet<string>): Listing {
  const copies = listing.copies.filter((c) => !names.has(c.itemName));
  return {
    copies,
    unopened: listing.unopened.filter((u) => !names.has(u.itemName)),
    opened: listing.opened - (listing.copies.length - copies.length),
  };
}

export function unopenedNotice(unopened: readonly UnopenedItem[], opened: number): Notice | null {
  const n = unopened.length;
  if (n === 0) return null;
  const one = n === 1;
  const title = one ? "1 copy can't be shown — its record can't be read" : `${n} copies can't be shown — their records can't be read`;
  // A passphrase that opens nothing at all is far likelier than every record being damaged.
  if (opened === 0 && unopened.every((u) => u.fault === "passphrase")) {
    return {
      title,
      text:
        "No record in this output folder opens with this computer's passphrase, so they were most likely written with another " +
        "SCAN_JSON_ENCRYPTION_SECRET. Set the one they were written with, then start the program again. Nothing was moved or uploaded.",
    };
  }
  const cause = unopened.every((u) => u.fault === "missing")
    ? one
      ? "its record file is missing."
      : "their record files are missing."
    : unopened.some((u) => u.fault === "passphrase")
      ? one
        ? "its record is damaged, or was written with another SCAN_JSON_ENCRYPTION_SECRET."
        : "their records are damaged, or were written with another SCAN_JSON_ENCRYPTION_SECRET."
      : one
        ? "its record file is damaged or can't be read."
        : "their record files are damaged or can't be read.";
  const names = namesText(
    unopened.map((u) => u.fileName),
    n,
  );
  return {
    title,
    text: `${names}: ${cause} ${one ? "It stays" : "They stay"} in the output folder and ${one ? "is" : "are"} neither reviewed nor uploaded until ${one ? "its record" : "their records"} can be read.`,
  };
}
