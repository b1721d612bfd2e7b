// The program's own shell commands: window theme and scan-folder watching.
import { command, listen, type NativeEvent } from "./bridge";

export interface WatchStatus {
  input: boolean;
  output: boolean;
}

export function setWindowTheme(dark: boolean): Promise<null> {
  return command<null>("set_window_theme", { dark });
}

export function watchScanFolders(inputFolder: string | null, outputFolder: string | null): Promise<WatchStatus> {
  return command<WatchStatus>("watch_scan_folders", { inputFolder, outputFolder });
}

export function unwatchScanFolders(): Promise<null> {
  return command<null>("unwatch_scan_folders", {});
}

// "scan-folders-changed": which watched folder saw a change.
export function onScanFoldersChanged(handler: (changed: WatchStatus) => void): Promise<() => void> {
  return listen<WatchStatus>("scan-folders-changed", (e: NativeEvent<WatchStatus>) => handler(e.payload));
}
