// What every end-to-end suite of the real program shares: named checks that report and count
// failures without stopping the suite, and waiting for what the program shows.
export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

let failures = 0;

export async function check(name, body) {
  const started = Date.now();
  try {
    await body();
    console.log(`ok   ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    failures++;
    console.log(`FAIL ${name}\n     ${String(e.stack || e).split("\n").join("\n     ")}`);
  }
}

export const failed = () => failures;

// A failure outside any check (setting up, tearing down) counts too.
export function fail(what, e) {
  failures++;
  console.log(`FAIL ${what}: ${e.stack || e}`);
}

export async function waitFor(what, probe, ms = 20000) {
  const end = Date.now() + ms;
  let last;
  while (Date.now() < end) {
    last = await probe().catch((e) => String(e.message || e));
    if (last === true) return;
    await sleep(50);
  }
  throw new Error(`timed out waiting for ${what}; last saw ${JSON.stringify(last)}`);
}

// Waits for `done` as long as `progress` (a text saying how far things are) keeps changing: a run
// slowed by a busy machine goes on being waited for, one that stands still for `stillMs` fails.
export async function waitWhileMoving(what, done, progress, stillMs = 120000) {
  let seen = await progress();
  let since = Date.now();
  for (;;) {
    // A probe may fail while things move under it; one that says waiting is pointless stops it.
    const finished = await done().catch((e) => {
      if (e.fatal) throw e;
      return false;
    });
    if (finished === true) return;
    const now = await progress();
    if (now !== seen) {
      seen = now;
      since = Date.now();
    } else if (Date.now() - since > stillMs) {
      throw new Error(`timed out waiting for ${what}: nothing moved for ${stillMs / 1000} s; last saw ${now}`);
    }
    await sleep(200);
  }
}
