// A captcha widget with the page-facing behaviour of the real one: render into a container, hand
// out a single-use token, expire it (and fetch a new one), report failures. No test leaves the machine.
import { CAPTCHA_TTL_MS } from "./auth.mjs";
import { ok, raw, refuse } from "../lib/reply.mjs";
import { token } from "../lib/state.mjs";

export const WIDGET = String.raw`(() => {
  const origin = new URL(document.currentScript ? document.currentScript.src : "https://localhost:8000/captcha/api.js").origin;
  const widgets = new Map();
  let next = 1;
  function issue(w) {
    w.box.textContent = "Verifying…";
    fetch(origin + "/captcha/issue", { method: "POST", headers: { "content-type": "application/json" }, body: JSON.stringify({ sitekey: w.options.sitekey }) })
      .then((r) => (r.ok ? r.json() : Promise.reject(new Error("status " + r.status))))
      .then((reply) => {
        if (!widgets.has(w.id)) return;
        w.token = reply.data.token;
        w.box.textContent = "Verified";
        w.box.dataset.state = "verified";
        clearTimeout(w.timer);
        w.timer = setTimeout(() => {
          w.token = null;
          w.box.dataset.state = "expired";
          if (w.options["expired-callback"]) w.options["expired-callback"]();
          if (w.options["refresh-expired"] !== "manual") issue(w);
        }, reply.data.expires_in_ms);
        if (w.options.callback) w.options.callback(w.token);
      })
      .catch(() => {
        if (!widgets.has(w.id)) return;
        w.box.textContent = "Verification failed";
        w.box.dataset.state = "failed";
        if (w.options["error-callback"]) w.options["error-callback"]("failed");
      });
  }
  const api = {
    render(container, options) {
      const host = typeof container === "string" ? document.querySelector(container) : container;
      const box = document.createElement("div");
      box.className = "standin-captcha";
      box.style.cssText = "border:1px solid #c8c8c8;border-radius:4px;padding:10px 12px;font:14px sans-serif;background:#fafafa;color:#222;";
      host.appendChild(box);
      const w = { id: "w" + next++, options: options || {}, box, token: null, timer: 0 };
      widgets.set(w.id, w);
      issue(w);
      return w.id;
    },
    reset(id) {
      const w = widgets.get(id);
      if (!w) return;
      w.token = null;
      clearTimeout(w.timer);
      issue(w);
    },
    remove(id) {
      const w = widgets.get(id);
      if (!w) return;
      clearTimeout(w.timer);
      w.box.remove();
      widgets.delete(id);
    },
    getResponse(id) {
      const w = widgets.get(id);
      return w ? w.token : undefined;
    },
    isExpired(id) {
      const w = widgets.get(id);
      return !!w && !w.token;
    },
  };
  window.turnstile = api;
  window.dispatchEvent(new Event("captcha-ready"));
})();
`;

export function register(router) {
  router.add("GET", "/captcha/api.js", () => raw(200, Buffer.from(WIDGET), "text/javascript; charset=utf-8"), { public: true, cors: "sandboxed" });
  router.add("POST", "/captcha/issue", ({ state, body }) => {
    if (!body?.sitekey) refuse(400, "missing sitekey");
    const value = token(16);
    state.captchaTokens.set(value, { expires: state.clock.now() + CAPTCHA_TTL_MS, used: false });
    return ok({ token: value, expires_in_ms: CAPTCHA_TTL_MS });
  }, { public: true, cors: "sandboxed" });
}
