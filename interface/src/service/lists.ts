// The service's generic record endpoints, named by the record's base path (one of the paths the
// record modules export): the list table (GET list/ the columns, POST list/ the rows), one record
// read and written, and the choices of a dropdown endpoint.
import { QUIET, call, callKey, fetchData, type CallOptions } from "./client";
import { operationName, type Query } from "./encoding";


export interface ListPage<Row> {
  rows: Row[];
  count: number;
}

// `list` ends in "list/".
export const tableColumnsQuery = <Meta>(list: string, params?: Record<string, string>, query?: Query) => {
  const options = { method: "GET", path: list, params, query } as const satisfies CallOptions;
  return { queryKey: callKey(options), queryFn: () => fetchData<Meta>({ ...options, meta: QUIET }) };
};

export const tableRowsQuery = <Row>(list: string, params: Record<string, string> | undefined, query: Query, body: unknown) => {
  const options = { method: "POST", path: list, params, query, body } as const satisfies CallOptions;
  return { queryKey: callKey(options), queryFn: () => fetchData<ListPage<Row>>({ ...options, meta: QUIET }) };
};

// Whether a cached query is one of the list table's of `list`.
export function isTableQuery(list: string): (queryKey: readonly unknown[]) => boolean {
  const ids = new Set([operationName("GET", list), operationName("POST", list)]);
  return (queryKey) => ids.has(String((queryKey[0] as { _id?: unknown } | undefined)?._id));
}

// `base` ends in "/"; the record's own address is `<base><uuid>/`.
export const recordQuery = (base: string, uuid: string) => {
  const options = { method: "GET", path: `${base}{identifier}/`, params: { identifier: uuid } } as const satisfies CallOptions;
  return { queryKey: callKey(options), queryFn: () => fetchData<unknown>(options) };
};

// Updates the record named by `uuid`, or creates one when none is named.
export const saveRecord = (base: string, uuid: string | undefined, body: object, toastId: string | number) =>
  call(uuid ? { method: "PUT", path: `${base}{identifier}/`, params: { identifier: uuid }, body, meta: { toastId } } : { method: "POST", path: base, body, meta: { toastId } });

export const choicesPage = async <Row>(dropdown: string, request: { query: Query; body: unknown }): Promise<ListPage<Row>> =>
  (await fetchData<ListPage<Row>>({ method: "POST", path: dropdown, query: request.query, body: request.body, meta: QUIET })) ?? { rows: [], count: 0 };
