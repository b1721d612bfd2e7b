// The account dialogs' rules: the new-password checks, session titles, notification counts and
// the settings panel's format choices.
import dayjs from "dayjs";
import relativeTime from "dayjs/plugin/relativeTime";

dayjs.extend(relativeTime);

export const PASSWORD_RULES: { label: string; message: string; test: (p: string) => boolean }[] = [
  { label: "At least 8 characters", message: "Password must be at least 8 characters.", test: (p) => [...p].length >= 8 },
  { label: "At least 1 uppercase letter (A–Z)", message: "Password must contain at least 1 uppercase letter.", test: (p) => /[A-Z]/.test(p) },
  { label: "At least 1 number (0–9)", message: "Password must contain at least 1 number.", test: (p) => /[0-9]/.test(p) },
  {
    label: "At least 1 special character (e.g. !@#$%)",
    message: "Password must contain at least 1 special character.",
    test: (p) => /[^A-Za-z0-9]/.test(p),
  },
];

export function passwordError(p: string): string | null {
  return PASSWORD_RULES.find((r) => !r.test(p))?.message ?? null;
}

export const PASSWORD_MISMATCH = "Password and confirm password does not match!";

export interface ActiveSession {
  uuid: string;
  is_current?: boolean;
  device_browser?: string | null;
  device_os?: string | null;
  user_agent?: string | null;
  ip_address?: string | null;
  login_method_label?: string | null;
  created_at?: string | null;
  last_activity?: string | null;
}

export function isPhone(os: string | null | undefined): boolean {
  return /android|ios|ipados|iphone|ipad|windows phone/i.test(os ?? "");
}

export function sessionTitle(s: ActiveSession): string {
  return s.user_agent ? `${s.device_browser ?? ""} on ${s.device_os ?? ""}` : "Unknown device";
}

export function sessionLine(s: ActiveSession): string {
  const when = s.created_at ? dayjs(s.created_at).format("YYYY-MM-DD hh:mm A") : "";
  return `${s.ip_address || "Unknown IP"} · Signed in ${when}`.trimEnd();
}

export function timeSince(iso: string | null | undefined, now?: Date): string {
  if (!iso) return "";
  return now ? dayjs(iso).from(dayjs(now)) : dayjs(iso).fromNow();
}

export function confirmDeviceLine(d: { device_browser?: string | null; device_os?: string | null; ip_address?: string | null }): string {
  return `${d.device_browser || "Unknown browser"} on ${d.device_os || "unknown OS"} · ${d.ip_address || "unknown IP"}`;
}

// The service's refusal of a code: its text, or its list joined by blanks.
export function refusalText(error: unknown, fallback: string): string {
  const e = error && typeof error === "object" ? (error as { error?: unknown }).error : undefined;
  if (typeof e === "string" && e) return e;
  if (Array.isArray(e) && e.every((x) => typeof x === "string")) return e.join(" ");
  return fallback;
}

export function badgeCount(count: number): string {
  return count > 99 ? "99+" : String(count);
}

export function notificationCountText(count: number): string {
  return count > 0 ? `${count} notification${count > 1 ? "s" : ""}` : "Stay updated with your latest activity";
}

export const NOTIFICATION_PAGE = 4;

export function hasNextPage(loadedPages: number, count: number): boolean {
  return loadedPages < Math.ceil(count / NOTIFICATION_PAGE);
}

export const SWIPE_PX = 60;

export function swipeAction(dx: number): "read" | "delete" | null {
  if (dx > SWIPE_PX) return "read";
  if (dx < -SWIPE_PX) return "delete";
  return null;
}

export interface FormatChoice {
  label: string;
  value: string;
  as?: string;
}

export const DATE_FORMATS: FormatChoice[] = [
  { label: "DD/MM/YYYY", value: "%d/%m/%Y" },
  { label: "MM/DD/YYYY", value: "%m/%d/%Y" },
  { label: "YYYY/MM/DD", value: "%Y/%m/%d" },
  { label: "DD-MM-YYYY", value: "%d-%m-%Y" },
  { label: "MM-DD-YYYY", value: "%m-%d-%Y" },
  { label: "YYYY-MM-DD", value: "%Y-%m-%d" },
  { label: "DD.MM.YYYY", value: "%d.%m.%Y" },
  { label: "Month DD, YYYY", value: "%B %d, %Y", as: "MMMM DD, YYYY" },
  { label: "DD Month YYYY", value: "%d %B %Y", as: "DD MMMM YYYY" },
  { label: "Mon DD, YYYY", value: "%b %d, %Y", as: "MMM DD, YYYY" },
  { label: "DD Mon YYYY", value: "%d %b %Y", as: "DD MMM YYYY" },
];

export const TIME_FORMATS: FormatChoice[] = [
  { label: "12 Hour", value: "%I:%M %p", as: "hh:mm A" },
  { label: "24 Hour", value: "%H:%M", as: "HH:mm" },
  { label: "12 Hour with seconds", value: "%I:%M:%S %p", as: "hh:mm:ss A" },
  { label: "24 Hour with seconds", value: "%H:%M:%S", as: "HH:mm:ss" },
];

export const DATETIME_FORMATS: FormatChoice[] = [
  { label: "DD/MM/YYYY HH:mm", value: "%d/%m/%Y %H:%M" },
  { label: "MM/DD/YYYY HH:mm", value: "%m/%d/%Y %H:%M" },
  { label: "YYYY/MM/DD HH:mm", value: "%Y/%m/%d %H:%M" },
  { label: "DD-MM-YYYY HH:mm", value: "%d-%m-%Y %H:%M" },
  { label: "YYYY-MM-DD HH:mm:ss", value: "%Y-%m-%d %H:%M:%S" },
  { label: "DD/MM/YYYY hh:mm AM/PM", value: "%d/%m/%Y %I:%M %p", as: "DD/MM/YYYY hh:mm A" },
  { label: "MM/DD/YYYY hh:mm AM/PM", value: "%m/%d/%Y %I:%M %p", as: "MM/DD/YYYY hh:mm A" },
  { label: "Month DD, YYYY HH:mm", value: "%B %d, %Y %H:%M", as: "MMMM DD, YYYY HH:mm" },
  { label: "DD Month YYYY, HH:mm", value: "%d %B %Y, %H:%M", as: "DD MMMM YYYY, HH:mm" },
  { label: "Mon DD, YYYY hh:mm AM/PM", value: "%b %d, %Y %I:%M %p", as: "MMM DD, YYYY hh:mm A" },
];

// "DD/MM/YYYY (14/12/2026)": the label, then the given time in the label's pattern.
export function formatChoiceLabel(choice: FormatChoice, at: Date): string {
  return `${choice.label} (${dayjs(at).format(choice.as ?? choice.label)})`;
}
