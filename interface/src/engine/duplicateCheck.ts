// The duplicate check of one read copy, bounded in time: a half-dead network must not hold reading
// or an upload up for the operating system's connect time-out.
import { withinLimit } from "../service/limit";
import { DUPLICATE_CHECK_LIMIT_MS } from "./delays";
import type { ConsoleService } from "./ports";

// The service's count, or null when it gave no usable answer in time (any failure).
export function checkDuplicates(
  service: Pick<ConsoleService, "duplicateCount">,
  formatUuid: string,
  parsedFields: Record<string, string>,
): Promise<number | null> {
  return withinLimit(
    DUPLICATE_CHECK_LIMIT_MS,
    (signal) =>
      service
        .duplicateCount(formatUuid, parsedFields, signal)
        .then((n) => (typeof n === "number" && Number.isFinite(n) ? n : null))
        .catch(() => null),
    null,
  );
}
