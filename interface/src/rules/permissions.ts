// Page buttons follow the current panel's action codes; a disabled one says why.
export const ACTION = { CREATE: 1, READ: 2, UPDATE: 3, DELETE: 4, CREATE_AUDIENCE: 5, COMMUNICATE: 6 } as const;

const REFUSED: Record<number, string> = {
  1: "You don't have permission to create a new item.",
  2: "You don't have permission to view this content.",
  3: "You don't have permission to update this item.",
  4: "You don't have permission to delete this item.",
  5: "You don't have permission to save an audience here.",
  6: "You don't have permission to send messages from here.",
};

export function permission(actions: readonly number[], code: number): { allowed: boolean; tooltip: string | null } {
  const allowed = actions.includes(code);
  return { allowed, tooltip: allowed ? null : (REFUSED[code] ?? null) };
}
