// Application, OS, path, opener and process operations of the native side.
import { pluginCall } from "./bridge";

export const app = {
  getName: () => pluginCall<string>("app.name"),
  getVersion: () => pluginCall<string>("app.version"),
};

export const os = {
  platform: () => pluginCall<string>("os.platform"),
  version: () => pluginCall<string>("os.version"),
  arch: () => pluginCall<string>("os.arch"),
  family: () => pluginCall<string>("os.family"),
  type: () => pluginCall<string>("os.type"),
  locale: () => pluginCall<string | null>("os.locale"),
  exeExtension: () => pluginCall<string>("os.exe_extension"),
};

export const path = {
  homeDir: () => pluginCall<string>("path.home_dir"),
};

export const opener = {
  openUrl: (url: string) => pluginCall<null>("opener.open_url", { url }).then(() => undefined),
  revealItem: (path: string) => pluginCall<null>("opener.reveal_item", { path }).then(() => undefined),
};

// What the window asks before it closes while work is in flight: the question's title, what
// happens to that work, and the two buttons.
export interface CloseQuestion {
  title: string;
  message: string;
  quit: string;
  stay: string;
}

export const appWindow = {
  // null: the window closes without asking.
  setCloseQuestion: (q: CloseQuestion | null) =>
    pluginCall<null>("window.set_close_question", q ? { ...q } : { title: null }).then(() => undefined),
};

export const process = {
  exit: (code = 0) => pluginCall<never>("process.exit", { code }),
  relaunch: () => pluginCall<never>("process.relaunch"),
};

export interface DialogFilter {
  name: string;
  extensions: string[];
}

export const dialog = {
  open: (o: { directory?: boolean; filters?: DialogFilter[]; defaultPath?: string; title?: string } = {}) =>
    pluginCall<string | null>("dialog.open", o),
  save: (o: { filters?: DialogFilter[]; defaultPath?: string; title?: string } = {}) =>
    pluginCall<string | null>("dialog.save", o),
  message: (message: string, o: { title?: string; kind?: "info" | "warning" | "error" } = {}) =>
    pluginCall<boolean>("dialog.message", { message, ...o }),
  confirm: (message: string, o: { title?: string; kind?: "info" | "warning" | "error" } = {}) =>
    pluginCall<boolean>("dialog.confirm", { message, ...o }),
  ask: (message: string, o: { title?: string; kind?: "info" | "warning" | "error" } = {}) =>
    pluginCall<boolean>("dialog.ask", { message, ...o }),
};
