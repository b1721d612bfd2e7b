// The captcha as a component: always visible, full width, light theme, English, refreshing expired
// tokens by itself. The parent keeps the token; `reset()` forgets it and asks for a new one.
// The vendor's script never runs in this page: the widget lives in a sandboxed frame of an origin
// of its own, and only its outcome comes back, by message.
import { forwardRef, useEffect, useImperativeHandle, useRef, useState } from "react";
import { captchaFrameAddress, CAPTCHA_FRAME_TAG, readCaptchaFrameMessage } from "@/rules/captchaFrame";
import { captchaScript, captchaSiteKey } from "@/service/settings";

export interface CaptchaHandle {
  reset(): void;
}

export interface CaptchaWidgetProps {
  onToken(token: string): void;
  onExpire?(): void;
  onError?(): void;
  onTimeout?(): void;
}

// The widget's usual height, until its page says how tall it is.
const FIRST_HEIGHT = 65;
const address = captchaFrameAddress(captchaScript, captchaSiteKey);

export const CaptchaWidget = forwardRef<CaptchaHandle, CaptchaWidgetProps>(function CaptchaWidget(props, ref) {
  const frame = useRef<HTMLIFrameElement>(null);
  const handlers = useRef(props);
  const [height, setHeight] = useState(FIRST_HEIGHT);
  const [verified, setVerified] = useState(false);
  useEffect(() => {
    handlers.current = props;
  });

  useImperativeHandle(ref, () => ({
    reset() {
      setVerified(false);
      // The frame's origin is opaque and cannot be named; the message carries nothing to keep.
      frame.current?.contentWindow?.postMessage({ tag: CAPTCHA_FRAME_TAG, command: "reset" }, "*");
    },
  }));

  useEffect(() => {
    const onMessage = (e: MessageEvent) => {
      if (!frame.current || e.source !== frame.current.contentWindow) return;
      const m = readCaptchaFrameMessage(e.origin, e.data);
      if (!m) return;
      if (m.kind === "height") return setHeight(m.height);
      setVerified(m.kind === "token");
      if (m.kind === "token") handlers.current.onToken(m.token);
      else if (m.kind === "expired") handlers.current.onExpire?.();
      else if (m.kind === "error") handlers.current.onError?.();
      else handlers.current.onTimeout?.();
    };
    window.addEventListener("message", onMessage);
    return () => window.removeEventListener("message", onMessage);
  }, []);

  return (
    <div data-testid="captcha" data-state={verified ? "verified" : "waiting"} style={{ width: "100%" }}>
      <iframe
        ref={frame}
        src={address}
        sandbox="allow-scripts"
        title="Captcha"
        style={{ display: "block", width: "100%", height, border: 0, colorScheme: "light" }}
      />
    </div>
  );
});
