// The session cookie: kept in memory for the client and in "auth.json" (written by the native
// store, owner-only and atomic). Never logged, never sent anywhere but the web service.
import { createStore } from "zustand/vanilla";
import { store as nativeStore } from "@/native";
import type { Store } from "@/native/store";

export const AUTH_FILE = "auth.json";
const COOKIE_KEY = "session_cookie";

let opened: Promise<Store> | null = null;

// Each store file is opened once per page life and reused.
export function authFile(): Promise<Store> {
  opened ??= nativeStore.load(AUTH_FILE);
  opened.catch(() => (opened = null));
  return opened;
}

// Writes leave in the order they were asked for, so two replies close together keep the later.
let writes: Promise<unknown> = Promise.resolve();
function queueWrite(work: (file: Store) => Promise<unknown>): Promise<void> {
  writes = writes.then(() => authFile().then(work)).catch(() => {});
  return writes.then(() => undefined);
}

export interface CookieState {
  cookie: string | null;
  hydrated: boolean;
  setCookie(cookie: string): void;
  clearCookie(): Promise<void>;
  hydrate(): Promise<void>;
}

export const cookieState = createStore<CookieState>()((set) => ({
  cookie: null,
  hydrated: false,
  setCookie(cookie) {
    set({ cookie });
    void queueWrite(async (file) => {
      await file.set(COOKIE_KEY, cookie);
      await file.save();
    });
  },
  clearCookie() {
    set({ cookie: null });
    return queueWrite(async (file) => {
      await file.delete(COOKIE_KEY);
      await file.save();
    });
  },
  async hydrate() {
    let cookie: string | null = null;
    try {
      const value = await (await authFile()).get<unknown>(COOKIE_KEY);
      cookie = typeof value === "string" && value !== "" ? value : null;
    } catch {
      cookie = null;
    }
    set({ cookie, hydrated: true });
  },
}));

// The stored cookie is the first ";"-separated segment of the reply's header; the name is not parsed.
export function cookieFromSetCookie(header: string): string {
  return header.split(";")[0]!.trim();
}

// Waits for pending store writes (sign-out paths and tests).
export function settled(): Promise<void> {
  return writes.then(() => undefined);
}

export function resetSessionForTests(): void {
  opened = null;
  writes = Promise.resolve();
  cookieState.setState({ cookie: null, hydrated: false });
}
