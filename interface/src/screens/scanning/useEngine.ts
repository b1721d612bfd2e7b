// The console engine as the scanning page's views see it: one engine per mounted page, its state
// read through selectors that only re-render when the selected value changes.
import { createContext, useContext, useEffect, useRef, useState, useSyncExternalStore } from "react";
import { serviceConsole } from "@/engine/consoleService";
import type { UploadQueuePort } from "@/engine/ports";
import { ScanEngine, type EngineState } from "@/engine/scanEngine";

export const EngineContext = createContext<ScanEngine | null>(null);

export function useEngine(): ScanEngine {
  const engine = useContext(EngineContext);
  if (!engine) throw new Error("useEngine must be used inside the scanning console");
  return engine;
}

// Derived values (lists) are recomputed only when the engine state object changes. A value
// `equal` to the last one is the last one: the view is not drawn again for it.
export function useEngineState<T>(select: (s: EngineState) => T, equal?: (a: T, b: T) => boolean): T {
  return useStateOf(useEngine(), select, equal);
}

export function useStateOf<T>(engine: ScanEngine, select: (s: EngineState) => T, equal: (a: T, b: T) => boolean = Object.is): T {
  const cache = useRef<{ state: EngineState | null; value: T | undefined; select: typeof select | null }>({ state: null, value: undefined, select: null });
  const read = () => {
    const state = engine.state.get();
    const c = cache.current;
    if (c.state !== state || c.select !== select) {
      const value = select(state);
      if (c.state === null || !equal(c.value as T, value)) c.value = value;
      c.state = state;
      c.select = select;
    }
    return c.value as T;
  };
  return useSyncExternalStore(engine.state.subscribe, read);
}

// Creates the page's engine and runs it while the page is mounted; leaving the page stops the
// reading loop, uploads already under way carry on. The dependencies are taken once.
export function usePageEngine(deps: { uploads?: UploadQueuePort; onUploadedSheetsChanged?: () => void }): ScanEngine {
  const [engine] = useState(
    () => new ScanEngine({ service: serviceConsole, uploads: deps.uploads, onUploadedSheetsChanged: deps.onUploadedSheetsChanged }),
  );
  useEffect(() => {
    void engine.mount();
    return () => engine.dispose();
  }, [engine]);
  return engine;
}
