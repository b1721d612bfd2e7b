// What the duplicate check of a fresh reading found, the service's answer and this station's own
// copies together. The service knows only uploaded copies: two copies with the same values read
// while the first is still waiting to upload, or read while the service cannot be asked, meet
// only here.
import type { ScanCopy } from "./scanCopy";
import { parsedFields, type DuplicateFinding } from "./scanRecord";

// Same values as the service compares them: every field of the reading, equal in the other copy.
function sameValues(copy: Pick<ScanCopy, "result">, fields: Record<string, string>): boolean {
  if (!copy.result) return false;
  const keys = Object.keys(fields);
  const theirs = parsedFields(copy.result);
  return keys.length > 0 && keys.every((k) => Object.hasOwn(theirs, k) && theirs[k] === fields[k]);
}

// `serviceCount` null: the service could not be asked. Rejected copies never go up, so they are no
// one's duplicate.
export function duplicateFinding(
  serviceCount: number | null,
  copies: readonly Pick<ScanCopy, "itemName" | "folder" | "result" | "scanningWindowFormat">[],
  formatUuid: string,
  fields: Record<string, string>,
): DuplicateFinding {
  const same = copies.filter((c) => c.scanningWindowFormat === formatUuid && c.folder !== "rejected" && sameValues(c, fields));
  const uploaded = same.filter((c) => c.folder === "completed").length;
  return {
    count: serviceCount ?? uploaded,
    unchecked: serviceCount === null,
    local: same.filter((c) => c.folder === "pending" || c.folder === "queue").map((c) => c.itemName),
  };
}
