/*
 * Holds the page and world scripts as raw JavaScript with placeholders and fills them in. Both
 * scripts get the same request and reply event names, and the world script also gets the invoke
 * key and the handler name. A call leaves invoke() as a request event carrying an id. The world
 * script adds the key and posts it to the message handler, and the answer comes back as a reply
 * event that is matched by id to the waiting promise.
 */
#include "platform/core/bridge_script.hpp"

namespace ostrel {

namespace {

// Globals are taken once at load, so page scripts that later replace JSON, CustomEvent or
// dispatchEvent do not alter the bridge, and a second injection returns early. A reply whose
// envelope has an ok member resolves even when that value is null or false, and an unparsable
// envelope rejects with "invoke refused". Bytes are base64-encoded in slices of 0x8000 so
// String.fromCharCode.apply never gets one argument per byte of a large buffer. Handlers are
// copied before the loop so that one which unlistens mid-dispatch does not disturb it.
constexpr std::string_view kPageScript = R"JS((() => {
  "use strict";
  if (window.__native) return;
  const doc = document;
  const dispatchEvent = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent;
  const parse = JSON.parse;
  const stringify = JSON.stringify;
  const hasOwn = Object.prototype.hasOwnProperty;
  const calls = new Map();
  const listeners = new Map();
  const channels = new Map();
  let nextCall = 1;
  let nextId = 1;

  EventTarget.prototype.addEventListener.call(doc, "@REPLY@", (e) => {
    let reply;
    try { reply = parse(e.detail); } catch { return; }
    const call = reply && calls.get(reply.id);
    if (!call) return;
    calls.delete(reply.id);
    let envelope;
    try { envelope = parse(reply.text); } catch { return call.reject("invoke refused"); }
    if (hasOwn.call(envelope, "ok")) call.resolve(envelope.ok);
    else call.reject(envelope.err);
  });

  function toBase64(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  function invoke(cmd, args) {
    return new Promise((resolve, reject) => {
      const id = nextCall++;
      const message = { id, c: String(cmd) };
      if (args instanceof Uint8Array) message.b = toBase64(args);
      else if (args instanceof ArrayBuffer) message.b = toBase64(new Uint8Array(args));
      else message.j = stringify(args === undefined ? {} : args);
      calls.set(id, { resolve, reject });
      dispatchEvent.call(doc, new Custom("@REQUEST@", { detail: stringify(message) }));
    });
  }

  function listen(event, handler) {
    const id = nextId++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    return Promise.resolve(() => {
      const set = listeners.get(event);
      if (set) set.delete(id);
    });
  }

  function channel(onmessage) {
    const id = nextId++;
    const ch = { id, onmessage: onmessage || (() => {}), close: () => channels.delete(id) };
    channels.set(id, ch);
    return ch;
  }

  function dispatch(kind, name, payloadJson) {
    const payload = parse(payloadJson);
    if (kind === "event") {
      const set = listeners.get(name);
      if (!set) return;
      for (const handler of Array.from(set.values())) {
        try { handler({ event: name, payload }); } catch (e) { console.error(e); }
      }
    } else if (kind === "channel") {
      const ch = channels.get(Number(name));
      if (ch) ch.onmessage(payload);
    }
  }

  const api = Object.freeze({ invoke, listen, channel });
  Object.defineProperty(window, "__native", { value: api, writable: false, configurable: false });
  Object.defineProperty(window, "__nativeDispatch", { value: dispatch, writable: false, configurable: false });
})();
)JS";

// Requests without a numeric id are dropped unanswered; a rejected postMessage is answered with an
// err envelope carrying the rejection's message.
constexpr std::string_view kWorldScript = R"JS((() => {
  "use strict";
  const key = "@KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers["@HANDLER@"];
  if (!port) return;
  const answer = (id, text) =>
    document.dispatchEvent(new CustomEvent("@REPLY@", { detail: JSON.stringify({ id, text }) }));
  document.addEventListener("@REQUEST@", (e) => {
    let call;
    try { call = JSON.parse(String(e.detail)); } catch { return; }
    if (!call || typeof call.id !== "number") return;
    const message = { k: key, c: String(call.c) };
    if (typeof call.b === "string") message.b = call.b;
    else if (typeof call.j === "string") message.j = call.j;
    port.postMessage(message).then(
      (text) => answer(call.id, String(text)),
      (err) => answer(call.id, JSON.stringify({ err: String((err && err.message) || err) })));
  });
})();
)JS";

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    // Searching resumes after the inserted text, so a replacement that contains the pattern is not
    // expanded again.
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

std::string with_event_names(std::string_view source) {
    std::string s(source);
    // Both scripts share these names, which is how their events meet.
    replace_all(s, "@REQUEST@", "ostrel-bridge-request");
    replace_all(s, "@REPLY@", "ostrel-bridge-reply");
    return s;
}

}  // namespace

std::string bridge_page_script() { return with_event_names(kPageScript); }

std::string bridge_world_script(std::string_view invoke_key) {
    std::string s = with_event_names(kWorldScript);
    // The key is hex and the handler name a plain word: neither can break out of the string literal.
    replace_all(s, "@KEY@", invoke_key);
    replace_all(s, "@HANDLER@", kBridgeHandlerName);
    return s;
}

}  // namespace ostrel
