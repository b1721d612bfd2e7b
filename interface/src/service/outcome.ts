// Which toast a call's outcome shows. Success: POST/PUT/DELETE (or showToast true) with a
// non-empty `message`. Errors by status; a server error never shows the service's own text.
export interface CallMeta {
  showToast?: boolean;
  toastId?: string | number;
}

export type ToastChoice = { kind: "success" | "error"; text: string } | null;

const TOASTING_METHODS = new Set(["POST", "PUT", "DELETE"]);

function allowed(method: string, meta: CallMeta | undefined): boolean {
  if (meta?.showToast === false) return false;
  return meta?.showToast === true || TOASTING_METHODS.has(method.toUpperCase());
}

function errorText(body: unknown): string | null {
  if (body && typeof body === "object" && "error" in body) {
    const error = (body as { error: unknown }).error;
    if (typeof error === "string" && error !== "") return error;
  }
  return null;
}

const FIXED: Record<number, string> = {
  409: "Request conflict",
  401: "Unauthorized request",
  400: "Validation error",
  418: "Validation error",
  422: "Validation error",
  451: "Request blocked",
};

export function toastFor(method: string, status: number, body: unknown, meta?: CallMeta): ToastChoice {
  if (!allowed(method, meta)) return null;
  if (status >= 200 && status < 300) {
    const message = body && typeof body === "object" ? (body as { message?: unknown }).message : undefined;
    return typeof message === "string" && message !== "" ? { kind: "success", text: message } : null;
  }
  if (status === 500) return { kind: "error", text: "Something went wrong" };
  const fixed = FIXED[status];
  if (!fixed) return null;
  return { kind: "error", text: errorText(body) ?? fixed };
}

export const NETWORK_ERROR_TOAST = { id: "network-error", text: "Could not reach the server. Check your connection." };
// One toast for the two: a request that timed out never reached a useful answer either.
export const TIMED_OUT_TOAST = { id: "network-error", text: "The server did not answer in time. Check your connection, then try again." };
export const CANCELLED = "Request cancelled";
