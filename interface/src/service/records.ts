// Records of the web service as the interface reads them, checked before use: a reply that does
// not carry what the screens rely on is treated as missing, never half-trusted.
import { z } from "zod";

export const ModuleSchema = z.looseObject({
  uuid: z.string(),
  base_route: z.string(),
  module_label: z.string().catch(""),
  logo: z.string().nullish().catch(null),
});
export type Module = z.infer<typeof ModuleSchema>;

export const CurrentUserSchema = z.looseObject({
  uuid: z.string(),
  username: z.string().nullish(),
  display_name: z.string().nullish(),
  email: z.string().nullish(),
  profile_image: z.looseObject({ url: z.string().nullish() }).nullish().catch(null),
  has_pin: z.boolean().catch(false),
  locked: z.boolean().catch(false),
  modules: z.array(ModuleSchema).catch([]),
});
export type CurrentUser = z.infer<typeof CurrentUserSchema>;

export function parseCurrentUser(value: unknown): CurrentUser | null {
  const parsed = CurrentUserSchema.safeParse(value);
  return parsed.success ? parsed.data : null;
}
