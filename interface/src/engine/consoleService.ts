// The console engine's web-service calls over the shared client, without toasts.
import { call } from "@/service";
import type { ExamSession } from "../rules/policyTemplate";
import type { ConsoleService } from "./ports";

const SHEET = "/v1/digital_evaluation/scanned_answer_sheet/";

export const serviceConsole: ConsoleService = {
  async duplicateCount(formatUuid, parsedFields, signal) {
    const r = await call<{ data?: { duplicate_count?: unknown } }>({
      method: "POST",
      path: `${SHEET}by_format/{identifier}/duplicate_check/`,
      params: { identifier: formatUuid },
      body: { parsed_fields: parsedFields },
      meta: { showToast: false },
      signal,
    });
    if (r.error !== undefined) throw r.error;
    const n = r.data?.data?.duplicate_count;
    return typeof n === "number" ? n : 0;
  },

  async blankPage(policyUuid) {
    const r = await call<unknown>({
      method: "GET",
      path: "/v1/digital_evaluation/answer_sheet_format_policy/{identifier}/blank_page/",
      params: { identifier: policyUuid },
      meta: { showToast: false },
      responseType: "bytes",
    });
    if (r.error !== undefined) {
      if (r.response?.status === 404) return null;
      throw r.error;
    }
    return r.data instanceof Uint8Array ? r.data : null;
  },
};

// The exam sessions (scanning-window formats) open to the signed-in user.
export async function examSessions(): Promise<ExamSession[]> {
  const r = await call<{ data?: unknown }>({ method: "GET", path: "/v1/digital_evaluation/answer_sheet_scanning/format/list/", meta: { showToast: false } });
  if (r.error !== undefined) throw r.error;
  return Array.isArray(r.data?.data) ? (r.data!.data as ExamSession[]) : [];
}
