// Records of the web service as the interface reads them, checked before use: a reply that does
// not carry what the screens rely on is treated as missing, never half-trusted.
import { z } from "zod";
import { QUIET, call, type Envelope } from "./client";

// The record endpoints' base paths (each ends in "/"; see lists.ts for what hangs below them).
export const POLICY_PATH = "/v1/digital_evaluation/answer_sheet_format_policy/";
export const WINDOW_PATH = "/v1/digital_evaluation/answer_sheet_scanning_window/";
export const POLICY_CHOICES = `${POLICY_PATH}dropdown/`;
export const EMPLOYEE_CHOICES = "/v1/hr/employee/dropdown/";


// Reading waits for the blank page and the console for its exam sessions: one page and one list,
// so a reply that has not come by then is not coming.
export const BLANK_PAGE_LIMIT_MS = 30000;
export const EXAM_SESSIONS_LIMIT_MS = 15000;

// A policy's blank page as raw bytes; null when the policy has none. Rejects on any other failure.
export async function blankPage(policyUuid: string): Promise<Uint8Array | null> {
  const r = await call<unknown>({
    method: "GET",
    path: `${POLICY_PATH}{identifier}/blank_page/`,
    params: { identifier: policyUuid },
    meta: QUIET,
    responseType: "bytes",
    timeoutMs: BLANK_PAGE_LIMIT_MS,
  });
  if (r.error !== undefined) {
    if (r.response?.status === 404) return null;
    throw r.error;
  }
  return r.data instanceof Uint8Array ? r.data : null;
}

// The exam sessions (scanning-window formats) open to the signed-in user; a record that is not an
// exam session is left out. A session whose template fails its check stays in the list without
// the template and says why, so the person sees the paper and what to fix instead of a missing one.
export async function examSessions(): Promise<ExamSession[]> {
  const r = await call<Envelope<unknown>>({ method: "GET", path: "/v1/digital_evaluation/answer_sheet_scanning/format/list/", meta: QUIET, timeoutMs: EXAM_SESSIONS_LIMIT_MS });
  if (r.error !== undefined) throw r.error;
  const rows: unknown[] = Array.isArray(r.data?.data) ? r.data.data : [];
  return rows.flatMap((row) => {
    const parsed = ExamSessionSchema.safeParse(row);
    if (parsed.success) return [parsed.data];
    const withoutTemplate = ExamSessionSchema.safeParse(dropTemplate(row));
    return withoutTemplate.success ? [{ ...withoutTemplate.data, template_problem: templateProblem(parsed.error) }] : [];
  });
}

function dropTemplate(row: unknown): unknown {
  if (typeof row !== "object" || row === null) return row;
  const policy = (row as { format_policy?: unknown }).format_policy;
  if (typeof policy !== "object" || policy === null) return row;
  return { ...row, format_policy: { ...policy, template: null } };
}

// The first thing wrong with the template, in the words of its own keys.
function templateProblem(error: z.ZodError): string {
  const issue = error.issues[0];
  if (!issue) return "it is not a template";
  const at = issue.path.slice(2).join(".");
  return at ? `${at}: ${issue.message}` : issue.message;
}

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

// Format policy records. A template fetched from the service is checked before it reaches a native
// command: finite numbers, sizes in range, the masking keys as the console reads them.
const finite = z.number().refine(Number.isFinite, "must be a finite number");
const positive = finite.refine((n) => n > 0, "must be greater than 0");
const PointSchema = z.looseObject({ x: finite, y: finite });

export const SYSTEM_LABELS = [
  { value: "question_paper_id", label: "Question Paper ID" },
  { value: "roll_number_enrollment_number", label: "Roll / Enrollment No." },
  { value: "roll_number", label: "Roll Number" },
  { value: "enrollment_number", label: "Enrollment Number" },
] as const;
export type SystemLabel = (typeof SYSTEM_LABELS)[number]["value"];
const SystemLabelSchema = z.enum(SYSTEM_LABELS.map((l) => l.value) as [SystemLabel, ...SystemLabel[]]);

export function systemLabelText(value: string | null | undefined): string | null {
  return SYSTEM_LABELS.find((l) => l.value === value)?.label ?? null;
}

export const FiducialSchema = z.looseObject({ id: z.string(), x: finite, y: finite, error_zone: positive });
export const DigitGridSchema = z.looseObject({
  type: z.literal("digit_grid"),
  id: z.string().min(1),
  columns: z.number().int().min(1),
  rows: z.number().int().min(1),
  bubble_width: positive,
  top_left: PointSchema,
  bottom_right: PointSchema,
  labels: z.array(z.string()).nullish(),
  system_label: SystemLabelSchema.nullish(),
});

export const BCopySchema = z.looseObject({
  // here a fraction of the page height, not a page count
  pages_to_mask: finite.refine((n) => n > 0 && n <= 1, "must be more than 0 and at most 1"),
  mask_position: z.enum(["top", "bottom"]),
  pages_per_b_copy: z.number().int().min(1),
});

export const PolicyTemplateSchema = z.looseObject({
  page_width: positive,
  page_height: positive,
  fiducials: z.array(FiducialSchema),
  fields: z.array(DigitGridSchema),
  pages_to_mask: finite.refine((n) => n >= 1, "must be at least 1"),
  total_sheets: finite.refine((n) => n >= 1, "must be at least 1").nullable(),
  b_copy: BCopySchema.nullable(),
});
export type PolicyTemplate = z.infer<typeof PolicyTemplateSchema>;
export type TemplateField = PolicyTemplate["fields"][number];

// The template an exam session brings to the console: checked like any other, save its masking,
// which is judged as each copy is filed, so that masking out of shape holds that copy for review
// with the reason instead of hiding the session.
export const SessionTemplateSchema = PolicyTemplateSchema.extend({ pages_to_mask: z.unknown(), total_sheets: z.unknown(), b_copy: z.unknown() });
export type SessionTemplate = z.infer<typeof SessionTemplateSchema>;

export const FormatPolicySchema = z.looseObject({
  uuid: z.string(),
  name: z.string().max(255),
  short_name: z.string().max(50),
  description: z.string().nullish().transform((d) => d ?? ""),
  aggregation_field: z.string().nullable().catch(null),
  template: PolicyTemplateSchema.nullable(),
  blank_page: z.string().optional(),
});
export type FormatPolicy = z.infer<typeof FormatPolicySchema>;

// An exam session: a scanning window's format as the console reads it, its policy's template
// checked like any other.
export const ExamSessionSchema = z.looseObject({
  uuid: z.string(),
  format_policy: z
    .looseObject({
      uuid: z.string().optional(),
      name: z.string().optional(),
      short_name: z.string().optional(),
      template: SessionTemplateSchema.nullish(),
      aggregation_field: z.string().nullish().catch(null),
    })
    .nullish(),
  scanning_window: z.looseObject({ short_name: z.string().optional() }).nullish(),
});
// `template_problem`: the policy has a template that failed its check, so none is used.
export type ExamSession = z.infer<typeof ExamSessionSchema> & { template_problem?: string };

// Scanning windows are read with nested records and written with identifiers.
export const ScanningWindowSchema = z.looseObject({
  uuid: z.string(),
  name: z.string(),
  short_name: z.string(),
  description: z.string().nullish().transform((d) => d ?? ""),
  format_policies: z.array(z.looseObject({ format_policy: z.looseObject({ uuid: z.string() }) })),
  from_date: z.string().regex(/^\d{4}-\d{2}-\d{2}$/),
  to_date: z.string().regex(/^\d{4}-\d{2}-\d{2}$/),
  allocations: z.array(z.looseObject({ employee: z.looseObject({ uuid: z.string() }) })),
  can_override_system: z.boolean().catch(false),
});
export type ScanningWindow = z.infer<typeof ScanningWindowSchema>;

export interface ScanningWindowWrite {
  name: string;
  short_name: string;
  description: string;
  format_policies: string[];
  from_date: string;
  to_date: string;
  allocations: string[];
  can_override_system: boolean;
}

export function scanningWindowForWrite(w: ScanningWindow): ScanningWindowWrite {
  return {
    name: w.name,
    short_name: w.short_name,
    description: w.description,
    format_policies: w.format_policies.map((p) => p.format_policy.uuid),
    from_date: w.from_date,
    to_date: w.to_date,
    allocations: w.allocations.map((a) => a.employee.uuid),
    can_override_system: w.can_override_system,
  };
}

// A name the service accepts: starts with an ASCII letter or digit.
export const RECORD_NAME = /^[A-Za-z0-9]/;
