// The duplicate check of one read copy, bounded in time: a half-dead network must not hold reading
// or an upload up for the operating system's connect time-out.
import { DUPLICATE_CHECK_LIMIT_MS } from "./delays";
import type { ConsoleService } from "./ports";

// The service's count, or null when it gave no usable answer in time (any failure).
export async function checkDuplicates(
  service: Pick<ConsoleService, "duplicateCount">,
  formatUuid: string,
  parsedFields: Record<string, string>,
): Promise<number | null> {
  const abort = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const late = new Promise<null>((resolve) => {
    timer = setTimeout(() => {
      abort.abort();
      resolve(null);
    }, DUPLICATE_CHECK_LIMIT_MS);
  });
  const answer = service
    .duplicateCount(formatUuid, parsedFields, abort.signal)
    .then((n) => (typeof n === "number" && Number.isFinite(n) ? n : null))
    .catch(() => null);
  try {
    return await Promise.race([answer, late]);
  } finally {
    clearTimeout(timer);
  }
}
