/// <reference types="vitest/config" />
import { fileURLToPath, URL } from "node:url";
import react from "@vitejs/plugin-react";
import { defineConfig } from "vite";

export default defineConfig({
  plugins: [react()],
  resolve: { alias: { "@": fileURLToPath(new URL("./src", import.meta.url)) } },
  // The web view is a current WebKit; nothing older ever loads the bundle.
  build: { target: ["es2022", "safari16"], chunkSizeWarningLimit: 4096, sourcemap: false },
  server: { port: 1420, strictPort: true },
  test: {
    environment: "node",
    include: ["src/**/*.test.{ts,tsx}"],
    setupFiles: ["./src/testSetup.ts"],
    restoreMocks: true,
    // A widget's first render loads and styles the whole widget library: on a machine busy with other
    // builds that alone takes many seconds. A test that waits on something that never comes still fails.
    testTimeout: 60000,
    hookTimeout: 60000,
  },
});
