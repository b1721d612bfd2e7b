// The road of scanned sheets through the real program, as a new user takes it: sign in with a
// one-time password from the stand-in service and set the unlock PIN; choose the folders and the
// exam session and start; 30 scans dropped at a scanner's pace (clear, doubtful, lightly marked,
// askew, not a PDF, a duplicate), with the program killed in the middle of the run and started
// again; then every sheet in its bucket with a record holding what was painted, each queued sheet
// uploaded once with its masked copy, a doubtful sheet reviewed and accepted, the history exported.
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";
import { InvokeProcess } from "../../tools/invoke/client.mjs";
import { startStandin } from "../../tools/standin/lib/server.mjs";
import { seedUploadedSheet } from "../../tools/standin/lib/uploaded-sheet.mjs";
import { startDriver, newSession } from "./webdriver.mjs";
import { check, endProcess, fail, failed, sleep, waitFor, waitWhileMoving, WAIT_MS } from "./checks.mjs";

const work = process.env.OSTREL_E2E_WORK;
const build = path.dirname(process.env.OSTREL_E2E_BINARY);
const dataDir = path.join(process.env.XDG_DATA_HOME, "com.ostrel-desktop");
const launcher = path.resolve("tests/e2e/launch");
const testLog = process.env.OSTREL_TEST_LOG;
const shots = path.join(path.dirname(work), `ostrel-road-shots-${process.pid}`);
fs.mkdirSync(shots, { recursive: true });
console.log(`road: screenshots in ${shots}`);

const SCANNING = "/assessment/digital-evaluation/answer-sheet-scanning/";
const PIN = "246810";
const BUCKETS = ["queue", "pending", "rejected", "completed"];
const road = path.join(work, "road");
const input = path.join(road, "in");
const output = path.join(road, "out");
const staging = path.join(road, "staging");
const csvPath = path.join(road, "history");
for (const dir of [input, output, staging]) fs.mkdirSync(dir, { recursive: true });

// ---- The sheets: what is painted on each, and where the program must file it.
const SHEETS = path.join(build, "ostrel-sheets");
const valuesOf = (n) => Array.from({ length: 6 }, (_, j) => String((n * 7919 + j * 104729 + 13) % 1000000).padStart(6, "0"));
const DUP = ["987654", "123456", "000000", "999999", "135790", "246801"];
const plan = [];
for (let n = 1; n <= 30; n++) {
  const name = `scan_${String(n).padStart(4, "0")}.pdf`;
  const kind = { 4: "doubtful", 11: "light", 17: "doubtful", 20: "rotated", 23: "light", 26: "text", 28: "duplicate" }[n] ?? "clear";
  const bucket = { doubtful: "pending", light: "pending", duplicate: "pending", text: "rejected" }[kind] ?? "completed";
  plan.push({ name, kind, bucket, values: kind === "duplicate" ? DUP : valuesOf(n) });
}
function paint() {
  const lines = [[path.join(staging, "blank.pdf"), "blank", "-", 1].join("\t")];
  for (const s of plan) {
    if (s.kind === "text") fs.writeFileSync(path.join(staging, s.name), "Scanner log: paper jam at sheet 26\n");
    else lines.push([path.join(staging, s.name), s.kind === "duplicate" ? "clear" : s.kind, s.values.join(","), 2].join("\t"));
  }
  execFileSync(SHEETS, ["write", "--scale", "0.5"], { input: lines.join("\n") + "\n" });
}

// ---- The stand-in: the demo exam session reads these sheets; a sheet with DUP is already uploaded.
const standin = await startStandin({ port: 8000, dir: path.join(work, "road-standin"), quiet: true });
process.env.OSTREL_EXTRA_CA_FILE = standin.certs.ca;
process.env.OSTREL_CAPTCHA_ORIGIN = standin.url;
process.env.OSTREL_STORAGE_ORIGIN = standin.url;
const user = standin.state.users[0];
const seedService = () => seedUploadedSheet(standin.state, { sheets: SHEETS, blankPdf: path.join(staging, "blank.pdf"), earlierPdf: path.join(staging, "scan_0001.pdf"), values: DUP });

// ---- Looking at the output folder.
function items() {
  const found = [];
  for (const bucket of BUCKETS) {
    const root = path.join(output, bucket);
    if (!fs.existsSync(root)) continue;
    for (const w of fs.readdirSync(root))
      for (const f of fs.readdirSync(path.join(root, w)))
        for (const item of fs.readdirSync(path.join(root, w, f))) {
          if (item.startsWith(".")) continue;
          found.push({ bucket, item, dir: path.join(root, w, f, item) });
        }
  }
  return found;
}
const itemsOf = (name) => items().filter((i) => i.item.startsWith(name.replace(/\.pdf$/, "") + "_"));
async function record(i) {
  const invoker = new InvokeProcess(path.join(build, "ostrel-invoke"), {});
  const reply = await invoker.call("read_json", { path: path.join(i.dir, `${i.item}.bkl`) });
  await invoker.stop();
  assert.ok(reply.ok !== undefined, `read_json of ${i.item}: ${reply.err}`);
  return JSON.parse(reply.ok);
}
const uploadedSheets = () => standin.state.sheets.filter((s) => s.uuid !== "d0d0d0d0-0000-4000-8000-000000000001");
// How far the run is: what waits in the input folder, every item in its bucket, what reached the
// service. A busy machine slows it down; only a run that stops moving is a failure.
const progress = () =>
  JSON.stringify([fs.readdirSync(input).sort(), items().map((i) => `${i.bucket}/${i.item}`).sort(), standin.state.uploads.size, standin.state.sheets.length]);

// ---- Driving the program.
const driver = await startDriver();
const text = (s) => s.execute("return document.body ? document.body.innerText : ''");
const shows = (s, words) => async () => (await text(s)).includes(words);
// A click on the last visible element (of `selector`) whose text holds `words`.
const clickText = (s, words, selector = "button") =>
  s.execute(
    `const [words, selector] = arguments;
     const el = [...document.querySelectorAll(selector)].reverse().find((e) => e.textContent.includes(words) && e.offsetParent !== null && !e.disabled);
     if (el) el.click();
     return !!el;`,
    [words, selector],
  );
async function press(s, words, selector) {
  await waitFor(`"${words}" to be there`, () => clickText(s, words, selector));
}
// A click on the first element matching `css`, once it is there.
async function tap(s, css) {
  await waitFor(`${css} to be there`, () => s.execute(`const el = document.querySelector(arguments[0]); if (el && !el.disabled) el.click(); return !!el && !el.disabled;`, [css]));
}
const go = (s, route) => s.execute(`const url = arguments[0]; setTimeout(() => { location.href = url; }, 0); return true;`, [route]);
let step = 0;
async function shot(s, name) {
  step++;
  fs.writeFileSync(path.join(shots, `${String(step).padStart(2, "0")}-${name}.png`), Buffer.from(await s.screenshot(), "base64"));
}
const logLines = () => (fs.existsSync(testLog) ? fs.readFileSync(testLog, "utf8").trim().split("\n") : []);
const startedPids = () => logLines().filter((l) => l.startsWith("started ")).map((l) => Number(l.split(" ")[1]));
const LOCKED = "return !!document.querySelector('[data-testid=lock-screen]')";
// A run the program locked by itself would wait for ever: that fails at once, with the program's
// page loads (a reload or a crash of the page locks the scanning page on entry).
async function whileRunning(s, what, done) {
  try {
    await waitWhileMoving(what, async () => {
      if (await s.execute(LOCKED)) {
        await shot(s, "locked-during-run");
        throw Object.assign(new Error(`the program locked itself during the run; its page loads: ${logLines().join(" | ")}`), { fatal: true });
      }
      return done();
    }, progress);
  } catch (e) {
    // A run that stopped moving is shown as it stood, with what the console said of itself.
    if (!e.fatal) {
      await shot(s, "stalled").catch(() => {});
      const status = await s.execute("return document.querySelector('[data-testid=scanning-page]')?.innerText.slice(0, 400) ?? ''").catch(() => "");
      e.message += `; the console said: ${JSON.stringify(status)}; its page loads: ${logLines().join(" | ")}`;
    }
    throw e;
  }
}

// A page of the scanning console, unlocked: the program locks itself at start-up and on opening
// the scanning page for a user with a PIN.
async function visit(s, route = SCANNING) {
  await go(s, route);
  // The lock may come a moment after the page shows: the page counts as open once it has stood
  // unlocked for a while.
  const open = "return !document.querySelector('[data-testid=lock-screen]') && !!document.querySelector('[data-testid=scanning-page]')";
  const end = Date.now() + WAIT_MS;
  let openSince = 0;
  let shown = false;
  while (Date.now() < end) {
    if (await s.execute(LOCKED)) {
      openSince = 0;
      // The profile is chosen (again, if the boxes are not there yet), unless the lock screen has
      // gone meanwhile: an unlock still being checked ends that way.
      const boxes = await s.execute(
        `const lock = document.querySelector('[data-testid=lock-screen]');
         if (!lock) return "gone";
         const box = lock.querySelector('.ant-otp input');
         if (!box) lock.querySelector('[data-testid=lock-profile]')?.click();
         return box ? (box.disabled ? "checking" : "ready") : "chooser";`,
      );
      if (boxes === "ready") {
        await s.type("[data-testid=lock-screen] .ant-otp input", PIN);
        // Checked once the lock screen has gone, or says why not with its boxes open again.
        await waitFor(
          "the PIN to be checked",
          async () => (await s.execute("const l = document.querySelector('[data-testid=lock-screen]'); return !l || !!l.querySelector('[data-testid=lock-message]');")) === true,
        );
      } else {
        if (boxes === "chooser" && !shown) await shot(s, "locked");
        shown ||= boxes === "chooser";
        await sleep(200);
      }
    } else if (await s.execute(open)) {
      openSince ||= Date.now();
      if (Date.now() - openSince > 2000) return;
      await sleep(200);
    } else {
      openSince = 0;
      await sleep(200);
    }
  }
  throw new Error(`the scanning page did not open unlocked; the page said: ${(await text(s)).slice(0, 300)}`);
}

async function drop(from, to) {
  for (const s of plan.slice(from, to)) {
    fs.copyFileSync(path.join(staging, s.name), path.join(input, `.${s.name}.part`));
    fs.renameSync(path.join(input, `.${s.name}.part`), path.join(input, s.name));
    await sleep(700);
  }
}

let session;
try {
  paint();
  seedService();
  fs.mkdirSync(dataDir, { recursive: true });
  fs.writeFileSync(path.join(dataDir, "theme.json"), JSON.stringify({ theme: "light" }));
  // The folder dialogs answer with the road's folders; the save dialog with a name without extension.
  fs.writeFileSync(process.env.OSTREL_DIALOG_SCRIPT, `open ${input}\nopen ${output}\nsave ${csvPath}\n`);
  // A user who has never set an unlock PIN.
  user.pin = null;
  session = await newSession(driver, launcher, ["--automation"]);

  await check("a new user signs in with a one-time password and sets the unlock PIN", async () => {
    await press(session, "Continue with Email");
    await session.type("input[placeholder='Enter your registered email address']", user.email);
    await waitFor("the captcha token", () => session.execute("return !!document.querySelector('[data-testid=captcha][data-state=verified]')"));
    await shot(session, "sign-in");
    await press(session, "Send OTP on Email");
    await waitFor("the code to be sent", shows(session, "5 minutes"));
    await session.type(".ant-otp input", standin.state.lastOtp.get(user.email));
    await press(session, "Verify OTP");
    await waitFor("the signed-in pages", async () => (await session.execute("return location.pathname")).startsWith("/assessment"));
    await waitFor("the stored session", async () => fs.readFileSync(path.join(dataDir, "auth.json"), "utf8").includes("session_cookie"));

    await session.click("[data-testid=user-menu]");
    await press(session, "Set unlock PIN", "li");
    await waitFor("the PIN dialog", shows(session, "Set an unlock PIN"));
    await session.type(".ant-modal .ant-otp input", PIN);
    await session.type(".ant-modal .ant-form-item:nth-of-type(2) .ant-otp input", PIN);
    await shot(session, "set-pin");
    await press(session, "Set PIN", ".ant-modal button");
    await waitFor("the PIN to reach the service", async () => user.pin === PIN);
  });

  await check("the folders and the exam session are chosen, and scanning starts", async () => {
    await visit(session);
    await tap(session, "button[aria-label='Scan folders']");
    await tap(session, "button[aria-label='Browse for the watch folder']");
    await waitFor("the watch folder", async () => (await session.execute("return document.querySelector(\"input[aria-label='Watch Folder']\").value")) === input);
    await tap(session, "button[aria-label='Browse for the output folder']");
    await waitFor("the output folder", async () => (await session.execute("return document.querySelector(\"input[aria-label='Output Folder']\").value")) === output);
    await shot(session, "folders");
    await press(session, "Save", ".ant-drawer button");
    // Doubtful sheets wait in review while the run goes on.
    await tap(session, "button[aria-label='Pause when a copy needs review'][aria-checked=true]");
    // The one open exam session is chosen by itself.
    await waitFor("the exam session", shows(session, "Ready to scan"));
    await press(session, "Start scanning");
    await waitFor("the run", shows(session, "Pause"));
    await shot(session, "started");
  });

  await check("scans dropped at a scanner's pace survive the program being killed in the middle of the run", async () => {
    await drop(0, 15);
    await whileRunning(session, "a few sheets filed", async () => items().length >= 6);
    const [pid] = startedPids().slice(-1);
    await endProcess(pid, "SIGKILL");
    await session.end();
    session = null;
    // A new program reads the dialog answers from the start: only the export's is left.
    fs.writeFileSync(process.env.OSTREL_DIALOG_SCRIPT, `save ${csvPath}\n`);
    session = await newSession(driver, launcher, ["--automation"]);
    await visit(session);
    // The folders and the exam session were kept; the run goes on from where it was cut.
    await waitFor("the run to go on", async () => (await clickText(session, "Resume scanning")) || (await clickText(session, "Start scanning")));
    await waitFor("the run", shows(session, "Pause"));
    await drop(15, 30);
    await whileRunning(
      session,
      "every scan filed and every clear sheet uploaded",
      async () =>
        fs.readdirSync(input).length === 0 &&
        plan.every((s) => itemsOf(s.name).length === 1) &&
        items().filter((i) => i.bucket === "queue").length === 0,
    );
    await shot(session, "run-done");
  });

  await check("every sheet is in its bucket once, with a record of what was painted, uploaded at most once", async () => {
    assert.deepEqual(fs.readdirSync(input), []);
    for (const s of plan) {
      const found = itemsOf(s.name);
      assert.equal(found.length, 1, `${s.name} in ${found.map((i) => i.bucket)}`);
      const [i] = found;
      assert.equal(i.bucket, s.bucket, `${s.name} (${s.kind})`);
      assert.ok(fs.existsSync(path.join(i.dir, `${i.item}.pdf`)), `${i.item}.pdf`);
      if (s.kind === "text") continue;
      const fields = (await record(i)).result.fields;
      if (s.kind === "clear" || s.kind === "rotated" || s.kind === "duplicate") {
        assert.deepEqual(fields.map((f) => f.value), s.values, s.name);
        assert.ok(fields.every((f) => !f.flagged), `${s.name} flagged`);
      } else {
        // What the reader could not trust is flagged, never read as certain.
        assert.ok(fields[0].flagged, `${s.name}: field 1 not flagged`);
        assert.deepEqual(fields.slice(1).map((f) => f.value), s.values.slice(1), s.name);
      }
    }
    const sheets = uploadedSheets();
    const completed = plan.filter((s) => s.bucket === "completed");
    assert.equal(sheets.length, completed.length, "one sheet on the service for each completed scan");
    const seen = new Set(sheets.map((s) => JSON.stringify(s.values)));
    assert.equal(seen.size, sheets.length, "a sheet created twice");
    // Each went with its masked copy: another PDF than the scan itself.
    for (const sheet of sheets) {
      const [full, masked] = [sheet.full_copy, sheet.masked_copy].map((id) => standin.state.uploads.get(id)?.bytes);
      assert.ok(full && masked, `both copies of ${sheet.full_copy_name} stored`);
      assert.equal(masked.subarray(0, 5).toString(), "%PDF-");
      assert.notDeepEqual(masked, full);
    }
  });

  await check("a doubtful sheet is reviewed, corrected and accepted, then uploaded", async () => {
    const light = plan.find((s) => s.kind === "light");
    const [i] = itemsOf(light.name);
    await visit(session, `${SCANNING}?view=issues&stem=${encodeURIComponent(i.item)}`);
    await waitFor("the review", async () => (await session.execute("return !!document.querySelector('[data-testid=issues-view] [data-testid=page-marks]')")) === true);
    await shot(session, "review");
    // The first column was too faint to read: its digit is typed over the reading.
    await session.type("[data-testid=issues-view] input[aria-label$=' value']", "\uE010" + "\uE003".repeat(8) + light.values[0]);
    await press(session, "Accept & next");
    await whileRunning(session, "the corrected sheet uploaded", async () => itemsOf(light.name)[0]?.bucket === "completed");
    const sheet = uploadedSheets().find((s) => Object.values(s.values).includes(light.values[1]));
    assert.ok(sheet, "the corrected sheet on the service");
    assert.deepEqual(Object.values(sheet.values), light.values);
  });

  await check("the history is exported to CSV", async () => {
    await visit(session, `${SCANNING}?view=history`);
    await press(session, "Export CSV");
    await waitFor("the CSV file", async () => fs.existsSync(`${csvPath}.csv`));
    await shot(session, "history");
    const lines = fs.readFileSync(`${csvPath}.csv`, "utf8").trim().split(/\r?\n/);
    assert.ok(lines.length >= plan.length + 1, `${lines.length} lines`);
    for (const s of plan) assert.ok(lines.some((l) => l.includes(s.name)), `${s.name} in the CSV`);
  });
} catch (e) {
  fail("the road", e);
} finally {
  if (session) {
    await shot(session, "last").catch(() => {});
    await session.closeWindow().catch(() => {});
    await session.end();
  }
  driver.stop();
  await standin.close();
}
console.log(failed() ? `e2e road: ${failed()} failed` : "e2e road: all passed");
process.exit(failed() ? 1 : 0);
