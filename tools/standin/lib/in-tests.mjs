// One stand-in for a test file: started before its tests, each run in a folder of its own (so
// certificates made by another run are never taken for this one's), closed and removed after them.
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before } from "node:test";
import { client } from "./client.mjs";
import { startStandin } from "./server.mjs";

// `started` gets the running stand-in and a request client for it.
export function useStandin(started) {
  const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-standin-test-"));
  let standin;
  before(async () => {
    standin = await startStandin({ port: 0, dir, quiet: true });
    started(standin, client(standin));
  });
  after(async () => {
    await standin?.close();
    fs.rmSync(dir, { recursive: true, force: true });
  });
}
