// Locking from the scanning page goes through the app's lock, which pauses a running scan first.
import { useEffect } from "react";
import type { ScanEngine } from "@/engine/scanEngine";
import { onLock } from "@/stores/lock";

export function usePauseOnLock(engine: ScanEngine): void {
  useEffect(
    () =>
      onLock(() => {
        if (engine.state.get().running) engine.pause();
      }),
    [engine],
  );
}

export { lockApp } from "@/stores/lock";
