export { call, callOrThrow, callKey, fetchData, configureClient, clientBaseUrl, userAgentOf, refusalStatus, DEFAULT_USER_AGENT, TIMED_OUT } from "./client";
export type { CallOptions, CallResult, CallRequest, Envelope, Method, Transport } from "./client";
export { buildUrl, queryString, fillPath, operationName } from "./encoding";
export type { Query, QueryValue } from "./encoding";
export { toastFor, CANCELLED, NETWORK_ERROR_TOAST } from "./outcome";
export type { CallMeta, ToastChoice } from "./outcome";
export { cookieState, authFile, cookieFromSetCookie, AUTH_FILE } from "./session";
export { createQueryClient, shouldRetry } from "./query";
export * as settings from "./settings";
