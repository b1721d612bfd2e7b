// The scanned-answer-sheet calls of the scanning console: exam sessions, duplicate checks, the
// uploaded count and groups, uploaded copies and their corrections. Every call goes through the client.
import { call, type CallOptions } from "./client";
import { operationName } from "./encoding";

export const SHEET_PATH = "/v1/digital_evaluation/scanned_answer_sheet/";
const BY_FORMAT = `${SHEET_PATH}by_format/{identifier}/`;

export const uploadedCountCall = (formatUuid: string) =>
  ({ method: "GET", path: `${BY_FORMAT}count/`, params: { identifier: formatUuid }, meta: { showToast: false } }) satisfies CallOptions;

export const groupedCall = (formatUuid: string) =>
  ({ method: "GET", path: `${BY_FORMAT}grouped/`, params: { identifier: formatUuid }, meta: { showToast: false } }) satisfies CallOptions;

export const GROUP_LIST_PATH = `${BY_FORMAT}list/`;

// The service takes the scan's values as one JSON text in the address.
export const duplicatesCall = (formatUuid: string, parsedFields: Record<string, string>) =>
  ({
    method: "POST",
    path: `${BY_FORMAT}duplicates/`,
    params: { identifier: formatUuid },
    query: { parsed_fields: JSON.stringify(parsedFields), default: true, page: 1, limit: 20 },
    body: { filters: { id: "", combinator: "and", rules: [] }, sorts: [], fields: [] },
    meta: { showToast: false },
  }) satisfies CallOptions;

export type CopyKind = "full_copy" | "masked_copy";

export async function uploadedCopy(uuid: string, kind: CopyKind): Promise<Uint8Array> {
  const r = await call<unknown>({
    method: "GET",
    path: `${SHEET_PATH}detail/{identifier}/${kind}/`,
    params: { identifier: uuid },
    meta: { showToast: false },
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
