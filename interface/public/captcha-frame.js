// The captcha widget's own page. It is shown in a sandboxed frame of an origin of its own, so the
// vendor's script that runs here reaches no command, storage or cookie of the application. What
// leaves this page is the widget's outcome, posted to the sign-in page, which checks its shape.
(() => {
  "use strict";
  const TAG = "ostrel-captcha";
  const params = new URLSearchParams(location.hash.slice(1));
  const box = document.getElementById("widget");
  // The parent is the only reader; an opaque origin cannot be named as a target, so none is.
  const tell = (message) => parent.postMessage({ tag: TAG, ...message }, "*");

  let widget = null;
  window.addEventListener("message", (e) => {
    if (e.source !== parent || !e.data || e.data.tag !== TAG) return;
    if (e.data.command === "reset" && widget) widget.api.reset(widget.id);
  });

  new ResizeObserver(() => tell({ event: "height", height: document.documentElement.scrollHeight })).observe(document.body);

  const script = document.createElement("script");
  script.src = params.get("script") || "";
  script.async = true;
  script.onerror = () => tell({ event: "error" });
  script.onload = () => {
    const api = window.turnstile;
    if (!api) return tell({ event: "error" });
    const id = api.render(box, {
      sitekey: params.get("sitekey") || "",
      callback: (token) => tell({ event: "token", token: String(token) }),
      "expired-callback": () => tell({ event: "expired" }),
      "error-callback": () => tell({ event: "error" }),
      "timeout-callback": () => tell({ event: "timeout" }),
      theme: "light",
      size: "flexible",
      language: "en",
      "refresh-expired": "auto",
    });
    widget = { api, id };
  };
  document.head.appendChild(script);
})();
