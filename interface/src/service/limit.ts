// A wait with a time limit: past `ms` the work's signal aborts and `late` is the answer. The race,
// not only the abort, ends the wait: work that ignores the abort still returns.
export async function withinLimit<T, L>(ms: number, work: (signal: AbortSignal) => Promise<T>, late: L): Promise<T | L> {
  const abort = new AbortController();
  let timer: ReturnType<typeof setTimeout> | undefined;
  const expired = new Promise<L>((resolve) => {
    timer = setTimeout(() => {
      abort.abort();
      resolve(late);
    }, ms);
  });
  try {
    return await Promise.race([work(abort.signal), expired]);
  } finally {
    clearTimeout(timer);
  }
}
