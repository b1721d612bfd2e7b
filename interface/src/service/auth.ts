// The session's calls: who is signed in, sign-in by one-time password and by QR pairing, the PIN
// lock, the list of active sessions and sign-out.
import { QUIET, call, callKey, callOrThrow, fetchData, type CallOptions, type Envelope } from "./client";

const AUTH = "/v1/core/auth/";

// The signed-in user; rejects when the session is gone or nothing answered in `timeoutMs`.
export const currentUser = (timeoutMs?: number) => callOrThrow<Envelope<unknown>>({ method: "GET", path: AUTH, timeoutMs });

// The frame's refresh of the same record, for the query cache.
const currentUserCall = { method: "GET", path: AUTH } as const;
export const currentUserQuery = () => ({
  queryKey: callKey(currentUserCall),
  queryFn: ({ signal }: { signal: AbortSignal }) => fetchData<unknown>({ ...currentUserCall, signal, meta: QUIET }),
});

export const endSession = () => call({ method: "DELETE", path: AUTH });

export type OtpChannel = "email" | "whatsapp";
const OTP_PATHS: Record<OtpChannel, string> = { email: `${AUTH}email_login/`, whatsapp: `${AUTH}whatsapp_login/` };

// Sends a code to the address; the reply names the sign-in attempt.
export const sendOtp = (channel: OtpChannel, body: Record<string, unknown>, toastId: string | number) =>
  call<Envelope<{ uuid?: string }>>({ method: "POST", path: OTP_PATHS[channel], body, meta: { toastId } });

export const verifyOtp = (body: { uuid: string; otp_code?: string; token: string }, toastId: string | number) =>
  call<Envelope<unknown>>({ method: "POST", path: `${AUTH}verify_otp/`, body, meta: { toastId } });

export const createPairing = (token: string, signal: AbortSignal) =>
  call<Envelope<{ uuid?: string; code?: string }>>({ method: "POST", path: `${AUTH}qr/`, body: { token }, signal });

export const pollPairing = (uuid: string) => call({ method: "GET", path: `${AUTH}qr/{identifier}/`, params: { identifier: uuid }, meta: QUIET });

// Another device's pairing, as seen from a signed-in one.
export const pairingDevice = <Device>(code: string) => call<Envelope<Device>>({ method: "GET", path: `${AUTH}qr/confirm/`, query: { code } });
export const confirmPairing = (code: string, toastId: string | number) =>
  call({ method: "POST", path: `${AUTH}qr/confirm/`, body: { code }, meta: { toastId } });

export const setPin = (pin: string | undefined, currentPin: string | null | undefined) => call({ method: "PUT", path: `${AUTH}pin/`, body: { pin, current_pin: currentPin } });
export const lockSession = (timeoutMs?: number) => call({ method: "POST", path: `${AUTH}pin/lock/`, meta: QUIET, timeoutMs });
export const unlockSession = <Reply>(pin: string) => call<Envelope<Reply>>({ method: "POST", path: `${AUTH}pin/unlock/`, body: { pin }, meta: QUIET });
export const forgotPin = () => call({ method: "POST", path: `${AUTH}pin/forgot/`, meta: QUIET });

const sessionsCall = { method: "GET", path: `${AUTH}sessions/` } as const satisfies CallOptions;
export const sessionsQuery = <Row>() => ({
  queryKey: callKey(sessionsCall),
  queryFn: ({ signal }: { signal: AbortSignal }) => fetchData<Row[]>({ ...sessionsCall, signal }),
});

// One session by its uuid, or every other session when none is named.
export const endOtherSession = (uuid: string | null, toastId: string | number) =>
  uuid
    ? call({ method: "DELETE", path: `${AUTH}sessions/{identifier}/`, params: { identifier: uuid }, meta: { toastId } })
    : call({ method: "DELETE", path: `${AUTH}sessions/`, meta: { toastId } });
