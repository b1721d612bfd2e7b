// Where an address leads, given who is signed in. Server data (a module's `base_route`) only ever
// names an internal first path segment; anything else counts as no module.
import type { CurrentUser, Module } from "@/service/records";

export interface AuthSnapshot {
  isAuthenticated: boolean;
  data: CurrentUser | null;
}

export function usableBaseRoute(route: unknown): route is string {
  return typeof route === "string" && /^[A-Za-z0-9][A-Za-z0-9._~-]*$/.test(route);
}

export function modulesOf(auth: AuthSnapshot): Module[] {
  return (auth.data?.modules ?? []).filter((m) => usableBaseRoute(m.base_route));
}

export function indexTarget(auth: AuthSnapshot): "/home" | "/login" {
  return auth.isAuthenticated ? "/home" : "/login";
}

export type AuthDecision =
  | { kind: "login" }
  | { kind: "not-found" }
  | { kind: "stay"; module: Module }
  | { kind: "redirect"; to: string; module: Module };

// The signed-in layout: the address's first segment picks the module; otherwise the first module,
// reached by a redirect. With no module there is nowhere to send the user: not found, no loop.
export function authDecision(auth: AuthSnapshot, pathname: string): AuthDecision {
  if (!auth.isAuthenticated) return { kind: "login" };
  const modules = modulesOf(auth);
  const first = pathname.split("/").filter(Boolean)[0] ?? "";
  const named = modules.find((m) => m.base_route === first);
  if (named) return { kind: "stay", module: named };
  const fallback = modules[0];
  if (!fallback) return { kind: "not-found" };
  return { kind: "redirect", to: `/${fallback.base_route}`, module: fallback };
}

export type NotFoundState = "signed-out" | "no-modules" | "with-modules";

export function notFoundState(auth: AuthSnapshot): NotFoundState {
  if (!auth.isAuthenticated) return "signed-out";
  return modulesOf(auth).length ? "with-modules" : "no-modules";
}

export function notFoundText(state: NotFoundState): string {
  return state === "no-modules"
    ? "Looks like you do not have access to any desktop panels yet."
    : "Seems like you are lost, or landed on a page that is not built for the desktop app.";
}

// "Go to Dashboard": the selected module's pages, else the first module's.
export function dashboardTarget(auth: AuthSnapshot, selected: Module | null): string | null {
  const modules = modulesOf(auth);
  const chosen = selected && usableBaseRoute(selected.base_route) ? selected : modules[0];
  return chosen ? `/${chosen.base_route}` : null;
}

// Pages that stay usable offline: the scanning console and the scanning-window page.
export const OFFLINE_EXEMPT_PREFIX = "/assessment/digital-evaluation/answer-sheet-scanning";

export function offlinePageShown(online: boolean, pathname: string): boolean {
  return !online && !pathname.startsWith(OFFLINE_EXEMPT_PREFIX);
}
