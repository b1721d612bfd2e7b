// Folders under the user's home are stored as "~" or "~/<rest>", so that the stored settings
// survive a moved home; they are expanded again before every native command.

import { slashed } from "./paths";

function homeBase(home: string): string {
  const h = slashed(home);
  return h.endsWith("/") ? h.slice(0, -1) : h;
}

export function toHomeForm(path: string, home: string): string {
  const p = slashed(path);
  const h = homeBase(home);
  if (h === "") return p;
  if (p === h) return "~";
  if (p.startsWith(h + "/")) return "~" + p.slice(h.length);
  return p;
}

export function expandHome(stored: string, home: string): string {
  return stored.startsWith("~") ? homeBase(home) + stored.slice(1) : stored;
}
