// Small timing and layout hooks of the scanning page.
import { useEffect, useState } from "react";

// The time, refreshed every `everyMs`.
export function useNow(everyMs: number): number {
  const [now, setNow] = useState(() => Date.now());
  useEffect(() => {
    const t = setInterval(() => setNow(Date.now()), everyMs);
    return () => clearInterval(t);
  }, [everyMs]);
  return now;
}
