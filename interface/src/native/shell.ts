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

// "scan-folders-changed": which watched folder saw a change, and what changed in the output folder
// (left out when there was too much to name).
export interface FoldersChanged extends WatchStatus {
  output_paths?: string[];
}

export function onScanFoldersChanged(handler: (changed: FoldersChanged) => void): Promise<() => void> {
  return listen<FoldersChanged>("scan-folders-changed", (e: NativeEvent<FoldersChanged>) => handler(e.payload));
}
