import { useSyncExternalStore } from "react";

function subscribe(onChange: () => void): () => void {
  window.addEventListener("online", onChange);
  window.addEventListener("offline", onChange);
  return () => {
    window.removeEventListener("online", onChange);
    window.removeEventListener("offline", onChange);
  };
}

// The web view's own online state, following its online and offline events.
export function useOnline(): boolean {
  return useSyncExternalStore(subscribe, () => navigator.onLine);
}
