import { useEffect, useState } from "react";
import { splashPercent, splashStatus, type Step, type UpdateProgress } from "@/rules/splash";
import { logoFor, organisation } from "@/ui/organisation";
import "./splash.css";

export interface SplashProps {
  step: Step;
  update: UpdateProgress | null;
  version: string | null;
  theme: "light" | "dark";
  year: number;
  // Past this long on the update check, the splash says what it waits for and offers to skip it.
  slowCheckMs: number;
  onSkipUpdate(): void;
}

export function Splash({ step, update, version, theme, year, slowCheckMs, onSkipUpdate }: SplashProps) {
  const percent = splashPercent(step, update);
  const checking = step === 0 && !update;
  const [slow, setSlow] = useState(false);
  const [skipped, setSkipped] = useState(false);
  useEffect(() => {
    if (!checking) return;
    const timer = setTimeout(() => setSlow(true), slowCheckMs);
    return () => clearTimeout(timer);
  }, [checking, slowCheckMs]);
  return (
    <div className={`splash splash-${theme}`} role="status" aria-live="polite">
      <img className="splash-logo" src={logoFor(theme)} alt={organisation.organization_name} />
      <div className="splash-word" aria-hidden="true">
        <span className="splash-ghost">Brevana</span>
        <span className="splash-fill" style={{ clipPath: `inset(0 ${100 - percent}% 0 0)` }}>
          <span className="splash-fill-a">Brev</span>
          <span className="splash-fill-b">ana</span>
        </span>
      </div>
      <div className="splash-desktop">Desktop</div>
      <div className="splash-status" data-testid="splash-status">
        {splashStatus(step, update)}
        <span className="splash-caret" />
      </div>
      {checking && slow && !skipped && (
        <div className="splash-wait" data-testid="splash-wait">
          <span>The update server has not answered yet. Start-up goes on without it in a few seconds.</span>
          <button
            type="button"
            onClick={() => {
              setSkipped(true);
              onSkipUpdate();
            }}
          >
            Skip update check
          </button>
        </div>
      )}
      <p className="splash-tagline">Institute ERP — admissions, academics, finance and evaluation in one desktop workspace.</p>
      <div className="splash-percent" data-testid="splash-percent">
        {percent}
        <small>%</small>
      </div>
      <div className="splash-track">
        <div className="splash-bar" style={{ width: `${percent}%` }} />
      </div>
      <footer className="splash-footer">
        <span>{organisation.organization_name}</span>
        {version && <span>v{version}</span>}
        <span>©{year}</span>
      </footer>
    </div>
  );
}
