export { invoke, listen, Channel, setBridge } from "./bridge";
export type { InvokeArgs, NativeBridge, NativeEvent, NativeChannel } from "./bridge";
export * as store from "./store";
export { setWindowTheme, watchScanFolders, unwatchScanFolders, onScanFoldersChanged } from "./shell";
export type { WatchStatus } from "./shell";
export { fetch } from "./http";
export type { NativeRequestInit } from "./http";
export { app, dialog, os, path, opener, process } from "./system";
export type { DialogFilter } from "./system";
