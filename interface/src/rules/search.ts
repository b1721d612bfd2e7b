// Search keys of the pages that take them. Unknown or malformed values are dropped, never fatal.
import { z } from "zod";

export const recordPageSearch = z
  .object({
    action: z.enum(["add", "edit"]).optional().catch(undefined),
    uuid: z.uuid().optional().catch(undefined),
  })
  .transform((s) => (s.action === "edit" && !s.uuid ? { uuid: s.uuid } : s));
export type RecordPageSearch = z.infer<typeof recordPageSearch>;

export const SCANNING_VIEWS = ["console", "issues", "duplicate", "history"] as const;
export const scanningSearch = z.object({
  view: z.enum(SCANNING_VIEWS).optional().catch(undefined),
  stem: z.string().optional().catch(undefined),
});
export type ScanningSearch = z.infer<typeof scanningSearch>;
