// The scanned-answer-sheet calls: sheet creation and the refusals it may meet, the duplicate
// check and list, the uploaded count and groups, uploaded copies and their corrections.
import { QUIET, call, callKey, fetchData, type CallOptions, type Envelope } from "./client";
import { operationName } from "./encoding";

export const SHEET_PATH = "/v1/digital_evaluation/scanned_answer_sheet/";
const BY_FORMAT = `${SHEET_PATH}by_format/{identifier}/`;

const uploadedCountCall = (formatUuid: string) =>
  ({ method: "GET", path: `${BY_FORMAT}count/`, params: { identifier: formatUuid }, meta: QUIET }) satisfies CallOptions;
export const uploadedCountQuery = (formatUuid: string) => {
  const options = uploadedCountCall(formatUuid);
  return { queryKey: callKey(options), queryFn: async () => (await fetchData<{ count?: number }>(options))?.count ?? 0 };
};

export const groupedQuery = (formatUuid: string) => {
  const options = { method: "GET", path: `${BY_FORMAT}grouped/`, params: { identifier: formatUuid }, meta: QUIET } satisfies CallOptions;
  return { queryKey: callKey(options), queryFn: async () => (await fetchData<{ rows?: { label: string; count: number }[] }>(options))?.rows ?? [] };
};

export const GROUP_LIST_PATH = `${BY_FORMAT}list/`;

// The service takes the copy's values as one JSON text in the address.
const duplicatesCall = (formatUuid: string, parsedFields: Record<string, string>) =>
  ({
    method: "POST",
    path: `${BY_FORMAT}duplicates/`,
    params: { identifier: formatUuid },
    query: { parsed_fields: JSON.stringify(parsedFields), default: true, page: 1, limit: 20 },
    body: { filters: { id: "", combinator: "and", rules: [] }, sorts: [], fields: [] },
    meta: QUIET,
  }) satisfies CallOptions;
export const duplicatesQuery = <Row>(formatUuid: string, parsedFields: Record<string, string>) => {
  const options = duplicatesCall(formatUuid, parsedFields);
  return { queryKey: callKey(options), queryFn: async () => (await fetchData<{ rows?: Row[] }>(options))?.rows ?? [] };
};

// data.duplicate_count of the duplicate check (a missing count is 0); rejects on any failure.
export async function duplicateCount(formatUuid: string, parsedFields: Record<string, string>, signal: AbortSignal): Promise<number> {
  const r = await call<Envelope<{ duplicate_count?: unknown }>>({
    method: "POST",
    path: `${BY_FORMAT}duplicate_check/`,
    params: { identifier: formatUuid },
    body: { parsed_fields: parsedFields },
    meta: QUIET,
    signal,
  });
  if (r.error !== undefined) throw r.error;
  const n = r.data?.data?.duplicate_count;
  return typeof n === "number" ? n : 0;
}

export type CopyKind = "full_copy" | "masked_copy";

export async function uploadedCopy(uuid: string, kind: CopyKind): Promise<Uint8Array> {
  const r = await call<unknown>({
    method: "GET",
    path: `${SHEET_PATH}detail/{identifier}/${kind}/`,
    params: { identifier: uuid },
    meta: QUIET,
    responseType: "bytes",
  });
  if (r.error !== undefined || !(r.data instanceof Uint8Array)) throw new Error("Failed to load the uploaded copy");
  return r.data;
}

export async function correctValues(uuid: string, parsedFields: Record<string, string>, toastId: string | number): Promise<boolean> {
  const r = await call({ method: "PUT", path: `${SHEET_PATH}{identifier}/parsed_fields/`, params: { identifier: uuid }, body: { parsed_fields: parsedFields }, meta: { toastId } });
  return r.error === undefined;
}

export async function removeSheet(uuid: string, toastId: string | number): Promise<boolean> {
  const r = await call({ method: "DELETE", path: `${SHEET_PATH}{identifier}/`, params: { identifier: uuid }, meta: { toastId } });
  return r.error === undefined;
}

// Every cached query of the scanned-answer-sheet calls (duplicates, count, groups, list).
const SHEET_OPERATION = operationName("", SHEET_PATH);
export function isSheetQuery(queryKey: readonly unknown[]): boolean {
  const k = queryKey[0] as { _id?: unknown } | undefined;
  return typeof k?._id === "string" && k._id.includes(SHEET_OPERATION);
}

export const REFUSAL_STATUSES: ReadonlySet<number> = new Set([400, 409, 418, 422]);
export const NO_SHEET_DATA = "scanned-answer-sheet request returned no data";
export const refusedWithStatus = (status: number) => `The server refused it (status ${status}).`;

// Messages of an error member: texts as they are, lists element by element, objects by key path.
function flatten(value: unknown, path: string, out: string[]): void {
  if (typeof value === "string") {
    out.push(path ? `${path}: ${value}` : value);
  } else if (Array.isArray(value)) {
    for (const v of value) flatten(v, path, out);
  } else if (value !== null && typeof value === "object") {
    for (const [key, v] of Object.entries(value)) {
      const sub = key === "non_field_errors" ? path : path ? `${path}.${key}` : key;
      flatten(v, sub, out);
    }
  }
}

// The text a refused sheet is returned to review with; null when the body says nothing usable.
export function refusalMessage(body: unknown): string | null {
  if (body === null || typeof body !== "object" || Array.isArray(body)) return null;
  const error = (body as { error?: unknown }).error;
  if (typeof error === "string") return error === "" ? null : error;
  if (error === null || typeof error !== "object" || Array.isArray(error)) return null;
  const out: string[] = [];
  flatten(error, "", out);
  return out.length ? out.join("; ") : null;
}

export const refusalText = (status: number, body: unknown): string => refusalMessage(body) ?? refusedWithStatus(status);

export interface SheetBody {
  full_copy: string;
  masked_copy: string;
  parsed_data: unknown;
  scanning_window_format: unknown;
  scanned_at: unknown;
}

export type SheetOutcome = { uuid: string } | { refused: string };

const text = (v: unknown): v is string => typeof v === "string" && v !== "";

// The sheet a conflict shows to be this copy's own: one the service made earlier from this request
// key or from this very full copy (a service that lost the request key after a lost reply answers
// the repeated creation so). A conflict that names a sheet without either is another sheet's, and
// taking it as made would file this copy as uploaded when it never was.
function ownSheetNamedBy(body: unknown, sent: SheetBody, idempotencyKey: string): string | null {
  const data = body !== null && typeof body === "object" ? (body as { data?: unknown }).data : undefined;
  if (data === null || typeof data !== "object") return null;
  const { uuid, full_copy, idempotency_key } = data as { uuid?: unknown; full_copy?: unknown; idempotency_key?: unknown };
  if (!text(uuid)) return null;
  const ours = (text(full_copy) && full_copy === sent.full_copy) || (text(idempotency_key) && idempotency_key === idempotencyKey);
  return ours ? uuid : null;
}

// The new sheet, or the refusal text of a sheet the service will not take; rejects with
// NO_SHEET_DATA otherwise.
export async function createSheet(body: SheetBody, idempotencyKey: string, timeoutMs?: number): Promise<SheetOutcome> {
  const r = await call<Envelope<{ uuid?: unknown }>>({
    method: "POST",
    path: SHEET_PATH,
    body,
    headers: { "Idempotency-Key": idempotencyKey },
    meta: QUIET,
    timeoutMs,
  });
  if (r.error !== undefined) {
    const status = r.response?.status;
    const named = status === 409 ? ownSheetNamedBy(r.error, body, idempotencyKey) : null;
    if (named) return { uuid: named };
    if (status !== undefined && REFUSAL_STATUSES.has(status)) return { refused: refusalText(status, r.error) };
    throw NO_SHEET_DATA;
  }
  const uuid = r.data?.data?.uuid;
  if (!text(uuid)) throw NO_SHEET_DATA;
  return { uuid };
}
