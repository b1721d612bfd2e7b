// A small W3C WebDriver client over fetch: just what the suite needs.
import { spawn } from "node:child_process";
import net from "node:net";
import { until, WAIT_MS } from "../../interface/flows/wait.mjs";

function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on("error", reject);
  });
}

export async function startDriver() {
  const port = await freePort();
  const proc = spawn("WebKitWebDriver", [`--port=${port}`], { stdio: ["ignore", "ignore", "inherit"] });
  const base = `http://127.0.0.1:${port}`;
  const answers = async () => (await fetch(`${base}/status`).catch(() => null))?.ok;
  try {
    await until("WebKitWebDriver to start", answers);
  } catch (e) {
    proc.kill();
    throw e;
  }
  return { base, stop: () => proc.kill() };
}

async function call(method, url, body) {
  const r = await fetch(url, {
    method,
    headers: { "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: AbortSignal.timeout(WAIT_MS),
  });
  const json = await r.json().catch(() => ({}));
  if (!r.ok) throw new Error(`${method} ${url}: ${r.status} ${JSON.stringify(json)}`);
  return json.value;
}

export async function newSession(driver, binary, args) {
  const value = await call("POST", `${driver.base}/session`, {
    // A script that waits for the program (a request, an upload) is given as long as any wait.
    capabilities: { alwaysMatch: { "webkitgtk:browserOptions": { binary, args }, timeouts: { script: WAIT_MS } } },
  });
  const url = `${driver.base}/session/${value.sessionId}`;
  return {
    url: () => call("GET", `${url}/url`),
    // Runs `script` in the page with `args`; the script calls its last argument with the result.
    executeAsync: (script, args = []) => call("POST", `${url}/execute/async`, { script, args }),
    execute: (script, args = []) => call("POST", `${url}/execute/sync`, { script, args }),
    screenshot: () => call("GET", `${url}/screenshot`),
    // A real click (a user gesture for the page) on the first element matching `css`.
    click: async (css) => {
      const element = await call("POST", `${url}/element`, { using: "css selector", value: css });
      await call("POST", `${url}/element/${Object.values(element)[0]}/click`, {});
    },
    // Real key presses into the first element matching `css` (it gets the focus first).
    type: async (css, text, { clear = false } = {}) => {
      const element = await call("POST", `${url}/element`, { using: "css selector", value: css });
      const id = Object.values(element)[0];
      if (clear) await call("POST", `${url}/element/${id}/clear`, {});
      await call("POST", `${url}/element/${id}/value`, { text });
    },
    closeWindow: () => call("DELETE", `${url}/window`),
    end: () => call("DELETE", url).catch(() => {}),
  };
}
