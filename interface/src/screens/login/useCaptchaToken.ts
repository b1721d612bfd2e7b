// The captcha token of a sign-in form: one token serves one request, then the widget is reset.
import { useCallback, useRef, useState } from "react";
import { toast } from "sonner";
import { TEXTS, TOKEN_POLL_MS, TOKEN_WAIT_MS } from "@/rules/signIn";
import type { CaptchaHandle, CaptchaWidgetProps } from "@/ui/captcha/CaptchaWidget";

export function useCaptchaToken() {
  const widget = useRef<CaptchaHandle>(null);
  const tokenRef = useRef<string | null>(null);
  const [token, setTokenState] = useState<string | null>(null);
  const set = useCallback((t: string | null) => {
    tokenRef.current = t;
    setTokenState(t);
  }, []);

  // Hands the current token out once: the form forgets it and the widget fetches the next one.
  const spend = useCallback((): string | null => {
    const t = tokenRef.current;
    set(null);
    widget.current?.reset();
    return t;
  }, [set]);

  // The current token, or the first one to arrive within the wait.
  const wait = useCallback(
    (signal?: AbortSignal) =>
      new Promise<string | null>((resolve) => {
        const started = Date.now();
        const tick = () => {
          if (signal?.aborted) return resolve(null);
          if (tokenRef.current) return resolve(tokenRef.current);
          if (Date.now() - started >= TOKEN_WAIT_MS) return resolve(null);
          setTimeout(tick, TOKEN_POLL_MS);
        };
        tick();
      }),
    [],
  );

  const props: CaptchaWidgetProps = {
    onToken: (t) => set(t),
    onExpire: () => set(null),
    onError: () => {
      set(null);
      toast.error(TEXTS.captchaFailed);
    },
    onTimeout: () => {
      set(null);
      toast.error(TEXTS.captchaTimeout);
    },
  };

  return { widget, token, spend, wait, props };
}
