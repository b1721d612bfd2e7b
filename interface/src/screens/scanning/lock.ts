// Locking from the scanning page goes through the app's lock, which pauses a running scan first.
import { useEffect } from "react";
import { selectRunning, type ScanEngine } from "@/engine/scanEngine";
import { onLock } from "@/stores/lock";

export function usePauseOnLock(engine: ScanEngine): void {
  useEffect(
    () =>
      onLock(() => {
        if (selectRunning(engine.state.get())) engine.pause();
      }),
    [engine],
  );
}

export { lockApp } from "@/stores/lock";
