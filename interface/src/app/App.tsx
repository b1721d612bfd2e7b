// The page: the splash while start-up runs, then the router, created once.
import { QueryClientProvider } from "@tanstack/react-query";
import { RouterProvider } from "@tanstack/react-router";
import { useEffect, useRef, useState } from "react";
import type { Step, UpdateProgress } from "@/rules/splash";
import { createQueryClient } from "@/service";
import { startAnalytics } from "@/service/analytics";
import { Splash } from "@/screens/splash/Splash";
import { useAuthStore } from "@/stores/auth";
import { useModuleStore } from "@/stores/module";
import { useThemeStore } from "@/stores/theme";
import { makeRouter } from "./router";
import { runStartup } from "./startup";
import { followSignedInUser, readVersion, startupDeps } from "./wiring";

const queryClient = createQueryClient();

export function App() {
  const theme = useThemeStore((s) => s.theme);
  const [step, setStep] = useState<Step>(0);
  const [update, setUpdate] = useState<UpdateProgress | null>(null);
  const [version, setVersion] = useState<string | null>(null);
  const [router, setRouter] = useState<ReturnType<typeof makeRouter> | null>(null);
  const started = useRef(false);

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
    void runStartup(startupDeps({ onStep: setStep, onUpdate: setUpdate }), controller.signal).then((outcome) => {
      if (outcome !== "ready") return;
      setRouter(makeRouter({ queryClient, auth: useAuthStore, modules: useModuleStore }));
    });
    const teardown = () => controller.abort();
    window.addEventListener("pagehide", teardown);
    return () => window.removeEventListener("pagehide", teardown);
  }, []);

  if (!router) return <Splash step={step} update={update} version={version} theme={theme} year={new Date().getFullYear()} />;
  return (
    <QueryClientProvider client={queryClient}>
      <RouterProvider router={router} />
    </QueryClientProvider>
  );
}
