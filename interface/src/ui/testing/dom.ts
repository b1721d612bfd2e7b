// A browser document for widget tests, imported first by each such test file. It is installed while
// the file loads rather than as the file's test environment: a worker must finish setting up its
// environment within a fixed minute, and loading jsdom alone takes longer than that on a machine busy
// with other builds. It is never taken down, so a widget timer that fires after the last test still
// finds the window it expects instead of failing a run whose tests all passed.
import { afterEach } from "vitest";
import { builtinEnvironments } from "vitest/environments";

if (!("document" in globalThis)) {
  await builtinEnvironments.jsdom.setup(globalThis, {});

  // The widget library asks for media queries, and the review's panes for observers, that jsdom lacks.
  window.matchMedia ??= ((query: string) => ({
    matches: false,
    media: query,
    onchange: null,
    addListener: () => {},
    removeListener: () => {},
    addEventListener: () => {},
    removeEventListener: () => {},
    dispatchEvent: () => false,
  })) as typeof window.matchMedia;
  const Observer = class {
    observe() {}
    unobserve() {}
    disconnect() {}
  };
  globalThis.ResizeObserver ??= Observer as unknown as typeof ResizeObserver;
  globalThis.IntersectionObserver ??= Observer as unknown as typeof IntersectionObserver;

  const { cleanup, configure } = await import("@testing-library/react");
  // `findBy...` and `waitFor` wait on what they look for; a cold widget render on a busy machine
  // takes far longer than their default second. Role queries skip the hidden-element check: it asks
  // jsdom for the computed style of every element and its ancestors, the slowest step of these tests.
  configure({ asyncUtilTimeout: 10000, defaultHidden: true });
  // Every widget a test rendered goes with it, with its timers and listeners.
  afterEach(cleanup);
}
