// The captcha as a component: always visible, full width, light theme, English, refreshing expired
// tokens by itself. The parent keeps the token; `reset()` forgets it and asks for a new one.
import { forwardRef, useEffect, useImperativeHandle, useRef } from "react";
import { captchaSiteKey } from "@/service/settings";
import { loadCaptcha, type CaptchaApi } from "./loader";

export interface CaptchaHandle {
  reset(): void;
}

export interface CaptchaWidgetProps {
  onToken(token: string): void;
  onExpire?(): void;
  onError?(): void;
  onTimeout?(): void;
}

export const CaptchaWidget = forwardRef<CaptchaHandle, CaptchaWidgetProps>(function CaptchaWidget(props, ref) {
  const box = useRef<HTMLDivElement>(null);
  const widget = useRef<{ api: CaptchaApi; id: string } | null>(null);
  const handlers = useRef(props);
  useEffect(() => {
    handlers.current = props;
  });

  useImperativeHandle(ref, () => ({
    reset() {
      if (widget.current) widget.current.api.reset(widget.current.id);
    },
  }));

  useEffect(() => {
    let cancelled = false;
    loadCaptcha()
      .then((api) => {
        if (cancelled || !box.current) return;
        const id = api.render(box.current, {
          sitekey: captchaSiteKey,
          callback: (t) => handlers.current.onToken(t),
          "expired-callback": () => handlers.current.onExpire?.(),
          "error-callback": () => handlers.current.onError?.(),
          "timeout-callback": () => handlers.current.onTimeout?.(),
          theme: "light",
          size: "flexible",
          language: "en",
          "refresh-expired": "auto",
        });
        widget.current = { api, id };
      })
      .catch(() => handlers.current.onError?.());
    return () => {
      cancelled = true;
      if (widget.current) widget.current.api.remove(widget.current.id);
      widget.current = null;
    };
  }, []);

  return <div ref={box} style={{ width: "100%" }} data-testid="captcha" />;
});
