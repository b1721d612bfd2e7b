#pragma once
// The page's operations on key-value store files. Every operation names its file with
// {"store": "theme.json"}; files are opened on first use and shared with the native side.
//   store.load {store}              -> null (opens the file; fails on a bad name or unreadable file)
//   store.get {store, key}          -> [value, exists]
//   store.set {store, key, value}   -> null
//   store.delete {store, key}       -> bool
//   store.has {store, key}          -> bool
//   store.keys {store}              -> [key, ...]
//   store.save {store}              -> null
//   store.close {store}             -> null (nothing to release: instances live with the program)
#include "platform/core/router.hpp"
#include "platform/plugins/store.hpp"

namespace ostrel {

void add_store_commands(Router& router, StoreRegistry& stores);

}  // namespace ostrel
