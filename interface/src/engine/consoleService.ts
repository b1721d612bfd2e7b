// The console engine's web service: the service's own calls, typed as the engine reads them.
import { blankPage, examSessions as formatList } from "@/service/records";
import { duplicateCount } from "@/service/sheets";
import type { ExamSession } from "../rules/policyTemplate";
import type { ConsoleService } from "./ports";

export const serviceConsole: ConsoleService = { duplicateCount, blankPage };

// The exam sessions (scanning-window formats) open to the signed-in user.
export const examSessions = async (): Promise<ExamSession[]> => (await formatList()) as ExamSession[];
