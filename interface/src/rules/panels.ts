// The panels a module grants: the route map, the side-bar menu, the command palette's entries and
// search, and the small labels of the top bar. Routes come from the service, so they are only ever
// turned into internal addresses.
import Fuse from "fuse.js";

export interface Panel {
  uuid: string;
  label: string;
  sub_label?: string | null;
  icon?: string | null;
  route?: string | null;
  layout?: string | null;
  children?: Panel[] | null;
  actions?: number[] | null;
}

export interface MappedPanel extends Panel {
  parent: Panel | null;
  isTabbedLayout: boolean;
}

export type PanelMap = Record<string, MappedPanel>;

// An internal address from a service route: one leading "/", repeated "/" collapsed; anything
// with a scheme, a "//" host or a "\" is not an address of ours.
export function internalPath(route: string | null | undefined): string | null {
  if (typeof route !== "string") return null;
  if (/^[a-z][a-z0-9+.-]*:/i.test(route.trim()) || route.includes("\\")) return null;
  return ("/" + route).replace(/\/{2,}/g, "/");
}

// Routes and addresses are matched without a trailing "/": the service writes routes either way.
const routeKey = (path: string): string => (path.length > 1 ? path.replace(/\/+$/, "") || "/" : path);

const childrenOf = (p: Panel): Panel[] => (Array.isArray(p.children) ? p.children : []);
const isTabbed = (p: Panel): boolean => p.layout === "tabbed";

export function buildPanelMap(tree: Panel[]): PanelMap {
  const map: PanelMap = {};
  const walk = (panels: Panel[], parent: Panel | null) => {
    for (const p of panels) {
      const path = internalPath(p.route);
      if (path) map[routeKey(path)] = { ...p, parent, isTabbedLayout: !!parent && isTabbed(parent) };
      walk(childrenOf(p), p);
    }
  };
  walk(tree, null);
  return map;
}

// The current panel: exact match of the address.
export function currentPanel(map: PanelMap | null, pathname: string): MappedPanel | null {
  return map?.[routeKey(pathname)] ?? null;
}

export type MenuEntry =
  | { kind: "link"; panel: Panel; to: string }
  | { kind: "group"; panel: Panel; children: MenuEntry[] };

export function menuEntries(panels: Panel[]): MenuEntry[] {
  const out: MenuEntry[] = [];
  for (const p of panels) {
    const kids = childrenOf(p);
    if (isTabbed(p)) {
      const first = kids[0];
      if (first) out.push({ kind: "link", panel: p, to: internalPath(first.route) ?? "/global" });
    } else if (kids.length) {
      out.push({ kind: "group", panel: p, children: menuEntries(kids) });
    } else {
      out.push({ kind: "link", panel: p, to: internalPath(p.route) ?? "/global" });
    }
  }
  return out;
}

export function linkHighlighted(to: string, pathname: string): boolean {
  const segments = to.split("/").filter(Boolean).length;
  return pathname.startsWith(routeKey(to)) && (segments > 1 || routeKey(pathname) === routeKey(to));
}

// Depth first, each panel after its own descendants; a tabbed group gives only its descendants.
// Panels without a route lead nowhere and are left out.
export function paletteEntries(panels: Panel[]): Panel[] {
  const out: Panel[] = [];
  const walk = (list: Panel[]) => {
    for (const p of list) {
      walk(childrenOf(p));
      if (!isTabbed(p) && internalPath(p.route)) out.push(p);
    }
  };
  walk(panels);
  return out;
}

export function paletteSearch(entries: Panel[], input: string): Panel[] {
  if (!input.trim()) return entries.slice(0, 4);
  const fuse = new Fuse(entries, {
    keys: [
      { name: "label", weight: 1 },
      { name: "sub_label", weight: 0.4 },
    ],
    threshold: 0.4,
    isCaseSensitive: false,
    ignoreLocation: true,
    ignoreFieldNorm: true,
  });
  return fuse.search(input).map((r) => r.item);
}

export type Badge = { text: "Local Server"; color: "red"; pulse: true } | { text: "Staging Server"; color: "orange"; pulse: false } | null;

export function environmentBadge(baseUrl: string): Badge {
  if (baseUrl.includes("localhost")) return { text: "Local Server", color: "red", pulse: true };
  if (baseUrl.includes("staging")) return { text: "Staging Server", color: "orange", pulse: false };
  return null;
}

export interface Manual {
  uuid: string;
  title?: string | null;
  description?: string | null;
  file?: { url?: string | null; file_name?: string | null } | null;
}

const VIDEO = /\.(mp4|webm|mov)$/i;

export function isVideo(name: string | null | undefined): boolean {
  return !!name && VIDEO.test(name);
}

export function helpLabel(manuals: Manual[]): "Video guide" | "User manual" {
  return manuals.some((m) => isVideo(m.file?.file_name)) ? "Video guide" : "User manual";
}

export type ManualKind = "video" | "slides" | "document" | "other";

export function manualKind(name: string | null | undefined): ManualKind {
  if (isVideo(name)) return "video";
  if (/\.pptx?$/i.test(name ?? "")) return "slides";
  if (/\.docx?$/i.test(name ?? "")) return "document";
  return "other";
}

// Addresses handed to the desktop: only web addresses.
export function externalUrl(url: string | null | undefined): string | null {
  if (!url) return null;
  try {
    const u = new URL(url);
    return u.protocol === "https:" || u.protocol === "http:" ? u.href : null;
  } catch {
    return null;
  }
}

// The help button's nudge on a panel with manuals: highlighted at once, its label shown after
// 800 ms, back to an icon after 3300 ms. Stopping (a press, another panel) ends it where it is.
export type HelpNudge = "idle" | "highlight" | "expanded";
export const NUDGE_EXPAND_MS = 800;
export const NUDGE_END_MS = 3300;

export function startHelpNudge(show: (nudge: HelpNudge) => void): () => void {
  const timers = [
    setTimeout(() => show("highlight"), 0),
    setTimeout(() => show("expanded"), NUDGE_EXPAND_MS),
    setTimeout(() => show("idle"), NUDGE_END_MS),
  ];
  return () => timers.forEach(clearTimeout);
}
