// Imports run one way: app -> screens -> stores/engine/rules/ui -> service -> native.
// A lower layer never reaches up; rules and engines stay free of React.
import js from "@eslint/js";
import reactHooks from "eslint-plugin-react-hooks";
import globals from "globals";
import tseslint from "typescript-eslint";

const layer = (name) => [`@/${name}`, `@/${name}/*`, `**/${name}`, `**/${name}/*`];
// Every endpoint is one named call in service/: nothing else reaches the web-service client.
const clientWhy = "call the web service through a named call of service/";
const clientPaths = ["@/service", "../service", "../../service"].map((name) => ({ name, importNames: ["call", "callOrThrow", "callKey", "fetchData"], message: clientWhy }));
const clientPattern = { group: ["@/service/client", "**/service/client"], message: clientWhy };
const floors = (patterns) => ({ "no-restricted-imports": ["error", { paths: clientPaths, patterns: [clientPattern, ...patterns] }] });
const above = (names, why) => floors([{ group: names.flatMap(layer), message: why }]);
const noReact = { group: ["react", "react-dom", "react/*", "react-dom/*", "antd", "sonner", "@tanstack/react-*"], message: "rules and engines are plain TypeScript" };

export default tseslint.config(
  { ignores: ["dist", "node_modules", "placeholder"] },
  js.configs.recommended,
  ...tseslint.configs.recommended,
  {
    rules: { "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }] },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    languageOptions: { globals: globals.browser },
    plugins: { "react-hooks": reactHooks },
    rules: {
      ...reactHooks.configs.recommended.rules,
      "@typescript-eslint/no-unused-vars": ["error", { argsIgnorePattern: "^_", varsIgnorePattern: "^_" }],
    },
  },
  {
    files: ["src/**/*.{ts,tsx}"],
    rules: floors([]),
  },
  {
    files: ["src/native/**"],
    rules: above(["service", "rules", "engine", "stores", "ui", "screens", "app"], "the native door imports nothing of the interface"),
  },
  {
    files: ["src/service/**"],
    rules: {
      "no-restricted-imports": ["error", { patterns: [{ group: ["rules", "engine", "stores", "ui", "screens", "app"].flatMap(layer), message: "the service door imports only the native door" }] }],
    },
  },
  {
    files: ["src/stores/**", "src/ui/**"],
    rules: above(["screens", "app"], "stores and shared UI sit below the screens"),
  },
  {
    files: ["src/rules/**", "src/engine/**"],
    rules: floors([{ group: ["stores", "ui", "screens", "app"].flatMap(layer), message: "rules and engines sit below stores, UI and screens" }, noReact]),
  },
  {
    files: ["src/screens/**"],
    rules: above(["app"], "screens do not reach the start-up shell"),
  },
  {
    files: ["src/**/*.test.{ts,tsx}", "src/testSetup.ts"],
    rules: { "no-restricted-imports": "off" },
  },
  {
    // Pages served beside the bundle, as they are (the captcha widget's own page).
    files: ["public/**/*.js"],
    languageOptions: { globals: globals.browser, sourceType: "script" },
  },
  {
    // Node scripts; their page-side callbacks run in the browser.
    files: ["*.{js,ts}", "flows/**/*.{js,mjs}", "bench/**/*.{js,mjs}"],
    languageOptions: { globals: { ...globals.node, window: "readonly", document: "readonly" } },
  },
);
