#!/usr/bin/env node
// The stand-in web service for `make run` and manual testing:
//   node tools/standin/main.mjs [--port 8000] [--dir build/standin]
// Prints the certificate authority to trust (OSTREL_EXTRA_CA_FILE) and every request; one-time
// passwords appear in this log.
import path from "node:path";
import { parseArgs } from "node:util";
import { startStandin } from "./lib/server.mjs";
import { DEMO } from "./lib/state.mjs";

const { values } = parseArgs({
  options: { port: { type: "string", default: "8000" }, dir: { type: "string", default: "build/standin" }, quiet: { type: "boolean", default: false } },
});

const standin = await startStandin({ port: Number(values.port), dir: path.resolve(values.dir), quiet: values.quiet });
console.log(`standin: listening on ${standin.url} (CA: ${standin.certs.ca})`);
console.log(`standin: sign in as ${DEMO.email} or ${DEMO.phone}; the OTP appears here. Unlock PIN: ${DEMO.pin}`);
const stop = async () => {
  await standin.close();
  process.exit(0);
};
process.on("SIGINT", stop);
process.on("SIGTERM", stop);
