// Small timing and layout hooks of the scanning page.
import { useCallback, useEffect, useLayoutEffect, useRef, useState } from "react";
import { firstSeen } from "@/rules/consoleView";

// The time, refreshed every `everyMs`.
export function useNow(everyMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(t);
  }, [everyMs]);
  return now;
}

// A handler that stays the same function while it always calls the one given last: a view kept
// from drawing again while its inputs hold is not drawn again for a new closure.
export function useHandler<A extends unknown[], R>(handler: (...args: A) => R): (...args: A) => R {
  const latest = useRef(handler);
  useLayoutEffect(() => {
    latest.current = handler;
  });
  return useCallback((...args: A) => latest.current(...args), []);
}

const NONE: ReadonlyMap<string, number> = new Map();

// When each key was first seen since the list was `ready` (its first keys at 0, long ago); starts
// again when `scope` (the exam session) changes.
export function useFirstSeen(keys: readonly string[], ready: boolean, now: number, scope: string): ReadonlyMap<string, number> {
  const [seen, setSeen] = useState<{ scope: string; at: ReadonlyMap<string, number> | null }>({ scope, at: null });
  const current = seen.scope === scope ? seen.at : null;
  if (!ready) {
    if (seen.scope !== scope) setSeen({ scope, at: null });
    return current ?? NONE;
  }
  const next = firstSeen(current, keys, now);
  if (next) setSeen({ scope, at: next });
  return next ?? current ?? NONE;
}

// The height left for the panes: down to 8 px above the window's bottom edge, at least 260 px.
export function usePanelHeight() {
  const ref = useRef<HTMLDivElement>(null);
  const [height, setHeight] = useState(480);
  useLayoutEffect(() => {
    const measure = () => {
      const top = ref.current?.getBoundingClientRect().top ?? 0;
      const h = Math.max(260, Math.floor(window.innerHeight - top - 8));
      setHeight((old) => (old === h ? old : h));
    };
    measure();
    window.addEventListener("resize", measure);
    // The strip and banners above come, go and change height as the run goes on. The column that
    // holds them changes height with any of them, banners added or removed later included; the
    // page itself does not shrink below the window, so watching it alone missed a banner closing.
    const o = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    o?.observe(document.body);
    const column = ref.current?.parentElement;
    if (column) o?.observe(column);
    return () => {
      window.removeEventListener("resize", measure);
      o?.disconnect();
    };
  }, []);
  return [ref, height] as const;
}

// Whether a sideways-scrolling box holds more to the right than it shows, for the edge of its
// pinned columns to say so. Give the returned callback as the box's ref. The box and whatever it
// holds (a table that comes after a loading text, rows that widen it) are watched.
export function useMoreToTheRight<T extends HTMLElement>() {
  const [box, setBox] = useState<T | null>(null);
  const [more, setMore] = useState(false);
  useEffect(() => {
    if (!box) return;
    const measure = () => setMore(box.scrollLeft + box.clientWidth < box.scrollWidth - 1);
    const sizes = typeof ResizeObserver === "undefined" ? null : new ResizeObserver(measure);
    const watch = () => {
      sizes?.disconnect();
      sizes?.observe(box);
      for (const child of Array.from(box.children)) sizes?.observe(child);
      measure();
    };
    const children = typeof MutationObserver === "undefined" ? null : new MutationObserver(watch);
    children?.observe(box, { childList: true });
    box.addEventListener("scroll", measure, { passive: true });
    watch();
    return () => {
      box.removeEventListener("scroll", measure);
      sizes?.disconnect();
      children?.disconnect();
    };
  }, [box]);
  return [setBox, more] as const;
}
