// The theme: state, the page root's class, "theme.json" and the native window's own theme.
import { create } from "zustand";
import { setWindowTheme, store } from "@/native";
import type { Store } from "@/native/store";

export type Theme = "light" | "dark";
export const THEME_FILE = "theme.json";

let opened: Promise<Store> | null = null;
function themeFile(): Promise<Store> {
  opened ??= store.load(THEME_FILE);
  opened.catch(() => (opened = null));
  return opened;
}

export function applyRootClass(theme: Theme): void {
  const root = document.documentElement;
  root.classList.remove("light", "dark");
  root.classList.add(theme);
  root.style.colorScheme = theme;
}

export interface ThemeState {
  theme: Theme;
  // Start-up: the saved theme, when it is one of the two; anything else leaves "light".
  restore(): Promise<void>;
  // The settings panel: state and page at once, then file and window side by side.
  setTheme(theme: Theme): Promise<void>;
}

export const useThemeStore = create<ThemeState>()((set, get) => ({
  theme: "light",
  async restore() {
    let saved: unknown;
    try {
      saved = await (await themeFile()).get<unknown>("theme");
    } catch {
      saved = undefined;
    }
    const theme: Theme = saved === "dark" || saved === "light" ? saved : get().theme;
    set({ theme });
    applyRootClass(theme);
  },
  async setTheme(theme) {
    if (theme === get().theme) return;
    set({ theme });
    applyRootClass(theme);
    const write = themeFile()
      .then(async (file) => {
        await file.set("theme", theme);
        await file.save();
      })
      .catch(() => {});
    const native = setWindowTheme(theme === "dark").catch((e: unknown) =>
      console.error("[theme] failed to sync native window theme", e),
    );
    await Promise.all([write, native]);
  },
}));
