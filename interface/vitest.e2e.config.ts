// End-to-end runs of the console engine over the real native side (build/ostrel-invoke and
// build/ostrel-sheets must exist); `make test` runs them after the build. OSTREL_BENCH=1 runs the
// console benchmark instead.
import { fileURLToPath } from "node:url";
import { defineConfig } from "vitest/config";

export default defineConfig({
  // The same "@" as the bundle's own build: the engine's files import through it.
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  test: {
    include: [process.env.OSTREL_BENCH ? "e2e/**/*.bench.ts" : "e2e/**/*.e2e.ts"],
    testTimeout: 120000,
    hookTimeout: 120000,
    fileParallelism: false,
  },
});
