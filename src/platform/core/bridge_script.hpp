#pragma once
// The two scripts injected at document start into the top frame of the application's own pages.
//
// The page script runs with the page's own scripts and defines `window.__native`:
//   invoke(cmd, args | Uint8Array) -> Promise (rejects with the plain error text)
//   listen(event, handler) -> Promise<unlisten>
//   channel(onmessage) -> {id, close()}
// and `window.__nativeDispatch(kind, name, payloadJson)` through which the native side delivers
// events ("event") and channel messages ("channel"). It holds no secret.
//
// The world script runs in a script world of its own, which page scripts cannot reach: only there
// do the message handler and this process's invoke key exist. The two talk through events on the
// document carrying JSON text, so nothing the page can patch or read ever holds the key.
#include <string>
#include <string_view>

namespace ostrel {

inline constexpr const char* kBridgeHandlerName = "ostrel";
inline constexpr const char* kBridgeWorldName = "ostrel-bridge";

std::string bridge_page_script();
std::string bridge_world_script(std::string_view invoke_key);

}  // namespace ostrel
