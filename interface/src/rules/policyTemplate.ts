// The parts of a format policy's answer-sheet template that the scanning console reads. The reading
// engine gets the template as it came from the web service; only the masking keys are interpreted here.
export interface TemplateField {
  type?: string;
  id: string;
  columns?: number;
  labels?: string[];
  system_label?: string | null;
  [key: string]: unknown;
}

export interface BCopyTemplate {
  pages_to_mask?: unknown;
  mask_position?: unknown;
  pages_per_b_copy?: unknown;
}

export interface PolicyTemplate {
  page_width?: number;
  page_height?: number;
  fiducials?: unknown[];
  fields?: TemplateField[];
  pages_to_mask?: unknown;
  total_sheets?: unknown;
  b_copy?: BCopyTemplate | null;
  [key: string]: unknown;
}

export interface ExamSession {
  uuid?: string;
  format_policy?: {
    uuid?: string;
    name?: string;
    short_name?: string;
    template?: PolicyTemplate | null;
    aggregation_field?: string | null;
  } | null;
  scanning_window?: { short_name?: string } | null;
}

export const templateFiducialCount = (t: PolicyTemplate | null | undefined): number =>
  Array.isArray(t?.fiducials) ? t!.fiducials!.length : 0;
