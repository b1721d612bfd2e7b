// The page's one query cache: start-up asks for the current user through it, the pages use it after.
import { createQueryClient } from "@/service";

export const queryClient = createQueryClient();
