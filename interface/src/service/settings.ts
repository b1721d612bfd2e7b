// Settings compiled into the bundle at build time (see the Makefile's interface step).
const env = import.meta.env;

function withoutTrailingSlash(url: string): string {
  return url.endsWith("/") ? url.slice(0, -1) : url;
}

// The platform's web service; the stand-in on this machine unless the build names another.
export const apiBase = withoutTrailingSlash(env.VITE_API_BASE || "https://localhost:8000");

// The captcha widget's script (it defines a `window.turnstile`-like API; it runs only in the
// widget's own sandboxed page) and site key.
export const captchaScript = env.VITE_CAPTCHA_SCRIPT || `${apiBase}/captcha/api.js`;
export const captchaSiteKey = env.VITE_CAPTCHA_SITE_KEY || "1x00000000000000000000AA";

// Product analytics: off when the build was made with OSTREL_ANALYTICS=off, and in every test
// (unit tests, and pages driven by automation: browser flows and the program under WebDriver).
const automated = typeof navigator !== "undefined" && navigator.webdriver === true;
export const analytics = {
  enabled: env.VITE_ANALYTICS !== "off" && env.MODE !== "test" && !automated,
  host: env.VITE_ANALYTICS_HOST || `${apiBase}/analytics`,
  token: env.VITE_ANALYTICS_TOKEN || "phc_00000000000000000000000000000000000000000000",
};
