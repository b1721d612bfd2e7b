// Why a PDF could not be read, in the words the console shows for a rejected copy.
import { templateFiducialCount, type PolicyTemplate } from "./policyTemplate";

export type RejectReason = "template_not_matched" | "unreadable";

export interface ReadErrorClass {
  reason: RejectReason;
  detail?: string;
}

const MARK_PAIR = /(\d+)\s*(?:of|\/)\s*(\d+)/;

export function classifyReadError(text: string, template: PolicyTemplate | null | undefined): ReadErrorClass {
  const lower = text.toLowerCase();
  if (lower.includes("fiducial") || lower.includes("align")) {
    const pair = MARK_PAIR.exec(lower);
    if (pair) return { reason: "template_not_matched", detail: `${pair[1]} of ${pair[2]} corner marks` };
    if (templateFiducialCount(template) > 0) return { reason: "template_not_matched", detail: "corner marks not found" };
    return { reason: "template_not_matched" };
  }
  return { reason: "unreadable", detail: "This PDF could not be read" };
}
