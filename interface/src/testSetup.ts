import "@testing-library/jest-dom/vitest";

// The widget library asks for media queries, and the review's panes for observers, that jsdom lacks.
if (typeof window !== "undefined") {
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
  // `findBy...` and `waitFor` wait on what they look for; a cold widget render on a busy machine
  // takes far longer than their default second.
  const { cleanup, configure } = await import("@testing-library/react");
  // Role queries skip the hidden-element check: it asks jsdom for the computed style of every
  // element and its ancestors, the slowest step of a widget test.
  configure({ asyncUtilTimeout: 10000, defaultHidden: true });
  // Every widget a test rendered goes with it, with its timers and listeners: one left behind would
  // fire after the test file's window is gone and fail a run whose tests all passed.
  const { afterEach } = await import("vitest");
  afterEach(cleanup);
}
