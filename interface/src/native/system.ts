// Application, OS, path, opener and process operations of the native side.
import { invoke } from "./bridge";

export const app = {
  getName: () => invoke<string>("app.name"),
  getVersion: () => invoke<string>("app.version"),
};

export const os = {
  platform: () => invoke<string>("os.platform"),
  version: () => invoke<string>("os.version"),
  arch: () => invoke<string>("os.arch"),
  family: () => invoke<string>("os.family"),
  type: () => invoke<string>("os.type"),
  locale: () => invoke<string | null>("os.locale"),
  exeExtension: () => invoke<string>("os.exe_extension"),
};

export const path = {
  homeDir: () => invoke<string>("path.home_dir"),
};

export const opener = {
  openUrl: (url: string) => invoke<null>("opener.open_url", { url }).then(() => undefined),
  revealItem: (path: string) => invoke<null>("opener.reveal_item", { path }).then(() => undefined),
};

export const process = {
  exit: (code = 0) => invoke<never>("process.exit", { code }),
  relaunch: () => invoke<never>("process.relaunch"),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export const dialog = {
  open: (o: { directory?: boolean; filters?: DialogFilter[]; defaultPath?: string; title?: string } = {}) =>
    invoke<string | null>("dialog.open", o),
  save: (o: { filters?: DialogFilter[]; defaultPath?: string; title?: string } = {}) =>
    invoke<string | null>("dialog.save", o),
  message: (message: string, o: { title?: string; kind?: "info" | "warning" | "error" } = {}) =>
    invoke<boolean>("dialog.message", { message, ...o }),
  confirm: (message: string, o: { title?: string; kind?: "info" | "warning" | "error" } = {}) =>
    invoke<boolean>("dialog.confirm", { message, ...o }),
  ask: (message: string, o: { title?: string; kind?: "info" | "warning" | "error" } = {}) =>
    invoke<boolean>("dialog.ask", { message, ...o }),
};
