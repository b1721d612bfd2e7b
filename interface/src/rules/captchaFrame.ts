// What passes between the sign-in page and the captcha widget's own page. The widget runs in a
// sandboxed frame of an origin of its own; the page takes from it only its outcome, and only in
// this shape, so a widget gone bad has nothing to hand over but a token.

const CAPTCHA_FRAME_PAGE = "/captcha-frame.html";
// Marks our messages among whatever else the vendor's script posts.
export const CAPTCHA_FRAME_TAG = "ostrel-captcha";
// A sandboxed frame without the application's origin posts from the opaque origin.
export const CAPTCHA_FRAME_ORIGIN = "null";

const TOKEN = /^[A-Za-z0-9._:+/=-]{1,4096}$/;
const MAX_HEIGHT = 400;

export type CaptchaFrameEvent =
  | { kind: "token"; token: string }
  | { kind: "expired" }
  | { kind: "error" }
  | { kind: "timeout" }
  | { kind: "height"; height: number };

// The address of the widget's page, with what it needs to render the widget.
export function captchaFrameAddress(script: string, sitekey: string): string {
  return `${CAPTCHA_FRAME_PAGE}#${new URLSearchParams({ script, sitekey })}`;
}

// One message from the frame, or null for anything that is not exactly one of ours.
export function readCaptchaFrameMessage(origin: string, data: unknown): CaptchaFrameEvent | null {
  if (origin !== CAPTCHA_FRAME_ORIGIN || typeof data !== "object" || data === null) return null;
  const m = data as Record<string, unknown>;
  if (m.tag !== CAPTCHA_FRAME_TAG) return null;
  switch (m.event) {
    case "token":
      return typeof m.token === "string" && TOKEN.test(m.token) ? { kind: "token", token: m.token } : null;
    case "expired":
    case "error":
    case "timeout":
      return { kind: m.event };
    case "height":
      return typeof m.height === "number" && Number.isFinite(m.height) && m.height >= 0
        ? { kind: "height", height: Math.min(Math.ceil(m.height), MAX_HEIGHT) }
        : null;
    default:
      return null;
  }
}
