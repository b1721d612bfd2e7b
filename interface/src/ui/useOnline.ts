import { useSyncExternalStore } from "react";
import { recheck, serviceAnswers, subscribeConnection } from "@/service";

// The web view's own online and offline events only say the network changed: the service is asked.
function subscribe(onChange: () => void): () => void {
  const stop = subscribeConnection(onChange);
  const ask = () => void recheck();
  window.addEventListener("online", ask);
  window.addEventListener("offline", ask);
  return () => {
    stop();
    window.removeEventListener("online", ask);
    window.removeEventListener("offline", ask);
  };
}

// Online means the web service answers (a service on this machine answers with no network route).
export function useOnline(): boolean {
  return useSyncExternalStore(subscribe, serviceAnswers);
}
