// Loads the captcha vendor's script once (its address and site key are compiled-in settings) and
// hands out its page API. The widget itself runs in the vendor's frame.
import { captchaScript } from "@/service/settings";

export interface CaptchaRenderOptions {
  sitekey: string;
  callback?: (token: string) => void;
  "expired-callback"?: () => void;
  "error-callback"?: (code?: string) => void;
  "timeout-callback"?: () => void;
  theme?: "light" | "dark" | "auto";
  size?: "normal" | "flexible" | "compact";
  language?: string;
  "refresh-expired"?: "auto" | "manual" | "never";
}

export interface CaptchaApi {
  render(container: HTMLElement, options: CaptchaRenderOptions): string;
  reset(id: string): void;
  remove(id: string): void;
  getResponse(id: string): string | undefined;
}

declare global {
  interface Window {
    turnstile?: CaptchaApi;
  }
}

let loading: Promise<CaptchaApi> | null = null;

export function loadCaptcha(src = captchaScript): Promise<CaptchaApi> {
  if (window.turnstile) return Promise.resolve(window.turnstile);
  loading ??= new Promise<CaptchaApi>((resolve, reject) => {
    const script = document.createElement("script");
    script.src = src;
    script.async = true;
    script.onload = () => (window.turnstile ? resolve(window.turnstile) : reject(new Error("captcha script loaded without its API")));
    script.onerror = () => reject(new Error("captcha script failed to load"));
    document.head.appendChild(script);
  }).catch((e: unknown) => {
    loading = null;
    throw e;
  });
  return loading;
}
