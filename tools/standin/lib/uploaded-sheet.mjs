// The first exam session set up to read the sheets painted by ostrel-sheets, with one sheet of it
// already uploaded by another examiner: what a run's duplicate check finds on the service.
import { execFileSync } from "node:child_process";
import fs from "node:fs";

// sheets: the ostrel-sheets binary; blankPdf: the session's blank page; earlierPdf: the file of
// the uploaded sheet; values: what was read on it, one value a template field, in order.
// Returns the session's template.
export function seedUploadedSheet(state, { sheets, blankPdf, earlierPdf, values }) {
  const template = { ...JSON.parse(execFileSync(sheets, ["template"], { encoding: "utf8" })), pages_to_mask: 1, total_sheets: 2, b_copy: null };
  const policy = state.policies[0];
  Object.assign(policy, {
    template,
    aggregation_field: template.fields.find((x) => x.system_label === "question_paper_id")?.id ?? template.fields[0].id,
    blank_page: { upload: null, bytes: fs.readFileSync(blankPdf), type: "application/pdf" },
  });
  const format = state.formats.find((x) => x.policy === policy.uuid);
  const earlier = fs.readFileSync(earlierPdf);
  for (const id of ["up-full", "up-masked"]) {
    state.uploads.set(id, { uuid: id, purpose: "scanned_answer_sheet", content_length: earlier.length, content_type: "application/pdf", file_name: "earlier_0042.pdf", bytes: earlier });
  }
  const read = Object.fromEntries(values.map((v, i) => [template.fields[i].id, v]));
  state.sheets.push({
    uuid: "d0d0d0d0-0000-4000-8000-000000000001",
    format: format.uuid,
    full_copy: "up-full",
    masked_copy: "up-masked",
    full_copy_name: "earlier_0042.pdf",
    parsed_data: { fields: [] },
    values: read,
    group: read[policy.aggregation_field],
    scanned_at: new Date(Date.now() - 3 * 3600e3).toISOString(),
    created_at: new Date(Date.now() - 2 * 3600e3).toISOString(),
    scanned_by: { user_display_name: "Second Examiner", code: "EMP-002", department_label: "Examination cell" },
  });
  return template;
}
