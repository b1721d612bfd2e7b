// Keeps the window's close question in step with the console's work in flight: closing the
// window mid-run asks first and says what happens to the copies; with nothing in flight, or once
// the page is left, the window closes without asking.
import { useEffect } from "react";
import { appWindow, type CloseQuestion } from "@/native";
import { selectWorkInFlight, type ScanEngine } from "@/engine/scanEngine";
import { closeQuestion } from "@/rules/closeQuestion";

export function useCloseQuestion(engine: ScanEngine): void {
  useEffect(() => {
    let stated = "null";
    const state = (q: CloseQuestion | null) => {
      const text = JSON.stringify(q);
      if (text === stated) return;
      stated = text;
      appWindow.setCloseQuestion(q).catch((e) => console.error("[closeQuestion] not set:", e));
    };
    const update = () => state(closeQuestion(selectWorkInFlight(engine.state.get())));
    update();
    const unsubscribe = engine.state.subscribe(update);
    return () => {
      unsubscribe();
      state(null);
    };
  }, [engine]);
}
