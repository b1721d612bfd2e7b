// A client of ostrel-invoke for scripts and tests: one process, one request line in and one reply
// line out per call, replies matched to requests by id.
import { spawn } from "node:child_process";

// Calls `onLine` with each whole line of `stream`, however long; text after the last newline when
// the stream ends is a reply cut off by the runner's end, never a reply.
function onWholeLines(stream, onLine) {
  let parts = [];
  stream.on("data", (chunk) => {
    let start = 0;
    for (let end = chunk.indexOf(10); end !== -1; end = chunk.indexOf(10, start)) {
      parts.push(chunk.subarray(start, end));
      const line = Buffer.concat(parts).toString("utf8");
      parts = [];
      start = end + 1;
      onLine(line);
    }
    if (start < chunk.length) parts.push(chunk.subarray(start));
  });
}

// The program's commands in one ostrel-invoke process: one request line in, one reply line out.
export class InvokeProcess {
  #child;
  #pending = new Map();
  #next = 1;
  #closed;
  #stopped = false;

  constructor(binary, env) {
    this.#child = spawn(binary, [], { stdio: ["pipe", "pipe", "inherit"], env: { ...process.env, ...env } });
    this.#closed = new Promise((resolve) => this.#child.once("close", resolve));
    this.#child.once("close", (code, signal) => this.#failAll(`ostrel-invoke ended (${signal ?? code})`));
    this.#child.stdin.on("error", () => {});
    onWholeLines(this.#child.stdout, (line) => {
      let reply;
      try {
        reply = JSON.parse(line);
      } catch {
        return this.#failAll(`ostrel-invoke wrote a line that is no reply: ${line.slice(0, 200)}`);
      }
      if (reply.id === undefined) return;
      const done = this.#pending.get(reply.id);
      this.#pending.delete(reply.id);
      done?.("ok" in reply ? { ok: reply.ok } : { err: reply.err });
    });
  }

  #failAll(err) {
    for (const done of this.#pending.values()) done({ err });
    this.#pending.clear();
  }

  call(cmd, args) {
    if (this.#stopped) return Promise.resolve({ err: "ostrel-invoke was stopped" });
    const id = this.#next++;
    return new Promise((resolve) => {
      this.#pending.set(id, resolve);
      this.#child.stdin.write(JSON.stringify({ id, cmd, args }) + "\n");
    });
  }

  // Ends once the process has: its input closed, it answers what it was asked and leaves; one
  // still busy a minute later is killed.
  async stop() {
    this.#stopped = true;
    this.#child.stdin.end();
    const killer = setTimeout(() => this.#child.kill("SIGKILL"), 60000);
    await this.#closed;
    clearTimeout(killer);
  }
}
