// Why a PDF could not be read, in the words the console shows for a rejected copy.
import type { SessionTemplate } from "@/service/records";

export type RejectReason = "template_not_matched" | "unreadable";

export interface ReadErrorClass {
  reason: RejectReason;
  detail?: string;
}

const MARK_PAIR = /(\d+)\s*(?:of|\/)\s*(\d+)/;

// The words, whole and in any case, by which the native side's alignment failures say that the
// page did not match the template (a native test holds its texts to this list). A command name
// such as scan_align is not the word. A sheet fed turned is refused after its marks were found.
export const ALIGNMENT_FAILURE_WORDS = ["fiducial", "fiducials", "align", "alignment", "turned"];
const ALIGNMENT_FAILURE = new RegExp(`\\b(?:${ALIGNMENT_FAILURE_WORDS.join("|")})\\b`, "i");
const TURNED = /\bturned\b/;
const ASKEW = /(\d+) degrees askew/;

export function classifyReadError(text: string, template: SessionTemplate | null | undefined): ReadErrorClass {
  const lower = text.toLowerCase();
  if (ALIGNMENT_FAILURE.test(lower)) {
    if (TURNED.test(lower)) return { reason: "template_not_matched", detail: "the page seems to be turned" };
    const askew = ASKEW.exec(lower);
    if (askew) return { reason: "template_not_matched", detail: `the page lies ${askew[1]} degrees askew: feed it straight` };
    const pair = MARK_PAIR.exec(lower);
    if (pair) return { reason: "template_not_matched", detail: `${pair[1]} of ${pair[2]} corner marks` };
    if ((template?.fiducials.length ?? 0) > 0) return { reason: "template_not_matched", detail: "corner marks not found" };
    return { reason: "template_not_matched" };
  }
  return { reason: "unreadable", detail: "This PDF could not be read" };
}
