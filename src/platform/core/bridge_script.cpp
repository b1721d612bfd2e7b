#include "platform/core/bridge_script.hpp"

namespace ostrel {

namespace {

constexpr std::string_view kScript = R"JS((() => {
  "use strict";
  const key = "@KEY@";
  const handlers = window.webkit && window.webkit.messageHandlers;
  const port = handlers && handlers["@HANDLER@"];
  if (!port || window.__native) return;
  const listeners = new Map();
  const channels = new Map();
  let nextId = 1;

  function toBase64(bytes) {
    let s = "";
    for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    return btoa(s);
  }

  async function invoke(cmd, args) {
    const message = { k: key, c: String(cmd) };
    if (args instanceof Uint8Array) message.b = toBase64(args);
    else if (args instanceof ArrayBuffer) message.b = toBase64(new Uint8Array(args));
    else message.j = JSON.stringify(args === undefined ? {} : args);
    const text = await port.postMessage(message);
    const envelope = JSON.parse(text);
    if (Object.prototype.hasOwnProperty.call(envelope, "ok")) return envelope.ok;
    throw envelope.err;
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
    const payload = JSON.parse(payloadJson);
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

void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t at = s.find(from); at != std::string::npos; at = s.find(from, at + to.size()))
        s.replace(at, from.size(), to);
}

}  // namespace

std::string bridge_script(std::string_view invoke_key) {
    std::string s(kScript);
    // The key is hex and the handler name a plain word: neither can break out of the string literal.
    replace_all(s, "@KEY@", invoke_key);
    replace_all(s, "@HANDLER@", kBridgeHandlerName);
    return s;
}

}  // namespace ostrel
