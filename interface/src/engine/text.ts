// The text of a failure, whatever was thrown: the native door throws plain texts, others Errors.
export function errorText(e: unknown): string {
  if (typeof e === "string") return e;
  if (e instanceof Error) return e.message;
  if (e && typeof e === "object" && "message" in e && typeof e.message === "string") return e.message;
  return String(e);
}

export const lastPathPart = (path: string): string => path.split(/[/\\]/).pop() ?? "";
