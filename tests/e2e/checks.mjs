// What every end-to-end suite of the real program shares: named checks that report and count
// failures without stopping the suite, and waiting for what the program shows (with the browser
// flows' wait and limit).
import fs from "node:fs";
import { sleep, until, WAIT_MS } from "../../interface/flows/wait.mjs";

export { sleep, WAIT_MS };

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

// A probe through the web driver may fail while the page changes under it: that counts as not
// there yet, and what it said is told if the wait runs out. Only `true` ends the wait.
export async function waitFor(what, probe, ms = WAIT_MS) {
  let last;
  const there = async () => {
    last = await probe().catch((e) => String(e.message || e));
    return last === true;
  };
  await until(what, there, ms, () => last);
}

// A process counts as ended once it is gone or only waits for its parent to collect it.
function ended(pid) {
  try {
    process.kill(pid, 0);
  } catch {
    return true;
  }
  try {
    return fs.readFileSync(`/proc/${pid}/stat`, "utf8").split(") ").pop().startsWith("Z");
  } catch {
    return true;
  }
}

// Sends `signal` and waits for the process to end.
export async function endProcess(pid, signal = "SIGTERM") {
  try {
    process.kill(pid, signal);
  } catch {
    return;
  }
  await waitFor(`process ${pid} to end`, async () => ended(pid));
}

// Waits for `done` as long as `progress` (a text saying how far things are) keeps changing: a run
// slowed by a busy machine goes on being waited for, one that stands still for `stillMs` fails.
export async function waitWhileMoving(what, done, progress, stillMs = WAIT_MS) {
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
