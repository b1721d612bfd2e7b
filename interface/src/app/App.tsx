// The page: the splash while start-up runs, then the pages, created once.
import { useEffect, useRef, useState, type ComponentType } from "react";
import type { Step, UpdateProgress } from "@/rules/splash";
import { startAnalytics } from "@/service/analytics";
import { Splash } from "@/screens/splash/Splash";
import { useThemeStore } from "@/stores/theme";
import { queryClient } from "./queryClient";
import { runStartup, UPDATE_SLOW_MS } from "./startup";
import { followSignedInUser, readVersion, startupDeps } from "./wiring";

export function App() {
  const theme = useThemeStore((s) => s.theme);
  const [step, setStep] = useState<Step>(0);
  const [update, setUpdate] = useState<UpdateProgress | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [Ready, setReady] = useState<{ Pages: ComponentType } | null>(null);
  const started = useRef(false);
  const skipUpdate = useRef(new AbortController());

  useEffect(() => {
    // Start-up runs once per page life, also under development's double effects.
    if (started.current) return;
    started.current = true;
    followSignedInUser();
    const controller = new AbortController();
    void readVersion().then((v) => {
      setVersion(v);
      void startAnalytics(v);
    });
    void runStartup(startupDeps({ onStep: setStep, onUpdate: setUpdate }, queryClient), controller.signal, skipUpdate.current.signal).then(async (outcome) => {
      if (outcome !== "ready") return;
      // Read only now: read earlier, its few seconds on a busy machine would hold the splash's
      // first paint or its steps.
      const { Pages } = await import("./Pages");
      setReady({ Pages });
    });
    const teardown = () => controller.abort();
    window.addEventListener("pagehide", teardown);
    return () => window.removeEventListener("pagehide", teardown);
  }, []);

  if (!Ready) {
    return (
      <Splash
        step={step}
        update={update}
        version={version}
        theme={theme}
        year={new Date().getFullYear()}
        slowCheckMs={UPDATE_SLOW_MS}
        onSkipUpdate={() => skipUpdate.current.abort()}
      />
    );
  }
  return <Ready.Pages />;
}
