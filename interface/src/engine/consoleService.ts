// The console engine's web service: the service's own calls, typed as the engine reads them.
import { blankPage } from "@/service/records";
import { duplicateCount } from "@/service/sheets";
import type { ConsoleService } from "./ports";

export const serviceConsole: ConsoleService = { duplicateCount, blankPage };
