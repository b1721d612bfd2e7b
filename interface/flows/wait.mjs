// Waiting for what a program under test will do, in the browser flows and the end-to-end runs of
// the real program alike: as long as a busy machine needs. A wait still fails when the thing
// never comes, only later.
export const WAIT_MS = 120000;

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Waits for `probe` to give something (its value is returned); `seen` tells what was there instead.
export async function until(what, probe, ms = WAIT_MS, seen = () => "") {
  const end = Date.now() + ms;
  for (;;) {
    const value = await probe();
    if (value) return value;
    if (Date.now() > end) throw new Error(`timed out waiting for ${what}; saw ${JSON.stringify(await seen())}`);
    await sleep(50);
  }
}
