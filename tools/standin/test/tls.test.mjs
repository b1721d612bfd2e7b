import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, describe, it } from "node:test";
import { fileURLToPath } from "node:url";
import { ensureCertificates, wholeSet } from "../lib/tls.mjs";

const tls = fileURLToPath(new URL("../lib/tls.mjs", import.meta.url));
const dirs = [];
const fresh = () => {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-standin-tls-"));
  dirs.push(dir);
  return dir;
};
after(() => dirs.forEach((d) => fs.rmSync(d, { recursive: true, force: true })));

function ensureInChild(dir) {
  const child = spawn(process.execPath, ["--input-type=module", "-e", `import { ensureCertificates } from ${JSON.stringify(tls)}; ensureCertificates(${JSON.stringify(dir)});`], { stdio: ["ignore", "ignore", "pipe"] });
  let err = "";
  child.stderr.on("data", (c) => (err += c));
  return new Promise((resolve) => child.on("close", (code) => resolve({ code, err })));
}

describe("the stand-in's certificates", () => {
  it("a set of files that do not belong together is made again, not trusted", () => {
    const dir = fresh();
    const first = ensureCertificates(dir);
    // A half-made set: the server key of another set beside this set's certificate.
    const other = ensureCertificates(fresh());
    fs.copyFileSync(other.key, first.key);
    assert.equal(wholeSet(first), false);
    const again = ensureCertificates(dir);
    assert.ok(wholeSet(again));
  });

  it("stand-ins starting at once on one folder all end with one whole set", async () => {
    const dir = fresh();
    const runs = await Promise.all(Array.from({ length: 4 }, () => ensureInChild(dir)));
    for (const r of runs) assert.equal(r.code, 0, r.err);
    assert.ok(wholeSet(ensureCertificates(dir)));
  });
});
