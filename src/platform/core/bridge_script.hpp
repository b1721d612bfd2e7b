#pragma once
// The script injected at document start into the top frame of the application's own pages. It
// holds this process's invoke key in a closure and defines `window.__native`:
//   invoke(cmd, args | Uint8Array) -> Promise (rejects with the plain error text)
//   listen(event, handler) -> Promise<unlisten>
//   channel(onmessage) -> {id, close()}
// and `window.__nativeDispatch(kind, name, payloadJson)` through which the native side delivers
// events ("event") and channel messages ("channel").
#include <string>
#include <string_view>

namespace ostrel {

inline constexpr const char* kBridgeHandlerName = "ostrel";

std::string bridge_script(std::string_view invoke_key);

}  // namespace ostrel
