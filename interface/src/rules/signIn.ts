// The rules of signing in and of the PIN: form texts, field checks, the OTP attempt count, the QR
// pairing's poll outcome and the lock screen's answer to an unlock reply.
import { isValidPhoneNumber, validatePhoneNumberLength } from "libphonenumber-js";

export const OTP_TTL_MS = 300000;

// An OTP session ends by itself this long after the code was sent.
export const startOtpExpiry = (onExpired: () => void): ReturnType<typeof setTimeout> => setTimeout(onExpired, OTP_TTL_MS);
export const OTP_MAX_FAILURES = 3;
export const QR_POLL_MS = 2500;
export const TOKEN_WAIT_MS = 30000;
export const TOKEN_POLL_MS = 100;

export type OtpChannel = "email" | "whatsapp";

export interface OtpFormTexts {
  formName: string;
  field: "email" | "phone_number";
  label: string;
  placeholder: string;
  required: string;
  sendButton: string;
  sending: string;
  sentTo: string;
  method: "email_otp" | "whatsapp_otp";
}

export const OTP_FORMS: Record<OtpChannel, OtpFormTexts> = {
  email: {
    formName: "email_otp_login_form",
    field: "email",
    label: "Email",
    placeholder: "Enter your registered email address",
    required: "Enter your registered email address.",
    sendButton: "Send OTP on Email",
    sending: "Sending OTP on email...",
    sentTo: "A 6-digit OTP was sent to your email. It expires in",
    method: "email_otp",
  },
  whatsapp: {
    formName: "whatsapp_otp_login_form",
    field: "phone_number",
    label: "Mobile Number",
    placeholder: "Enter your registered mobile number",
    required: "Enter your registered mobile number.",
    sendButton: "Send OTP on WhatsApp",
    sending: "Sending OTP on WhatsApp...",
    sentTo: "A 6-digit OTP was sent to your WhatsApp. It expires in",
    method: "whatsapp_otp",
  },
};

export const TEXTS = {
  captchaMissing: "Captcha not ready yet. Please wait a moment and retry.",
  captchaFailed: "Captcha verification failed. Please try again.",
  captchaTimeout: "Captcha verification timed out. Please try again.",
  otpExpired: "OTP session expired. Please try again.",
  otpTooMany: "Too many failed OTP attempts. Please try again.",
  loggingIn: "Logging you in...",
  waiting: "Please wait...",
  loadingCaptcha: "Loading Captcha...",
  codeExpired: "Code expired.",
  pinUnchecked: "Couldn't check your PIN. Check the connection and try again.",
  pinOffline: "No connection. Your PIN can be checked once you're back online.",
} as const;

// Why the program is locked, as the lock screen says it. A lock this run did not make (the service
// still had the session locked, or the program was closed while locked) is "returned".
export type LockReason = "idle" | "manual" | "entry" | "returned";
export const LOCK_REASONS: Record<LockReason, string> = {
  idle: "Brevana locked itself after 10 minutes without activity.",
  manual: "You locked Brevana.",
  entry: "Brevana locks when the scanning page opens.",
  returned: "Brevana was still locked from your last visit.",
};

// First failing rule of a field, or null.
export function emailError(value: string): string | null {
  const v = value.trim();
  if (!v) return OTP_FORMS.email.required;
  return /^[^\s@]+@[^\s@]+\.[^\s@]+$/.test(v) ? null : "Enter a valid email address.";
}

export function otpError(value: string): string | null {
  if (!value) return "Please input your OTP!";
  return /^\d{6}$/.test(value) ? null : "OTP must be exactly 6 digits.";
}

// `value` is the phone input's E.164 text ("+919876543210"), or empty.
export function phoneError(value: string | undefined): string | null {
  if (!value) return OTP_FORMS.whatsapp.required;
  if (validatePhoneNumberLength(value) !== undefined) return "Phone number length is not valid";
  return isValidPhoneNumber(value) ? null : "Phone number is not valid";
}

// A failed verification: the first two clear the code, the third starts over.
export function afterFailedVerify(failures: number): { failures: number; startOver: boolean } {
  const next = failures + 1;
  return next >= OTP_MAX_FAILURES ? { failures: 0, startOver: true } : { failures: next, startOver: false };
}

export type PollOutcome = { kind: "pending" } | { kind: "expired" } | { kind: "confirmed"; body: unknown };

// One poll of a pairing: 200 with a body is the sign-in, any refusal ends the code, anything else
// (202, another 2xx, no reply) keeps waiting.
export function pairingPollOutcome(status: number | null, body: unknown): PollOutcome {
  if (status === null) return { kind: "pending" };
  if (status < 200 || status > 299) return { kind: "expired" };
  const hasBody = body !== null && body !== undefined && !(typeof body === "object" && Object.keys(body).length === 0);
  if (status === 200 && hasBody) return { kind: "confirmed", body };
  return { kind: "pending" };
}

export type CreatePairingOutcome =
  | { kind: "pending"; uuid: string; code: string }
  | { kind: "never-completed"; error: unknown }
  | { kind: "rejected"; error: unknown };

// What the pairing request answered: a request that got no reply at all never reached the service,
// which is told apart from the service refusing it.
export function createPairingOutcome(res: { data?: unknown; error?: unknown; response?: unknown }): CreatePairingOutcome {
  if (!res.response) return { kind: "never-completed", error: res.error };
  const data = res.error === undefined ? (res.data as { data?: { uuid?: unknown; code?: unknown } } | undefined)?.data : undefined;
  if (data && typeof data.uuid === "string" && typeof data.code === "string") return { kind: "pending", uuid: data.uuid, code: data.code };
  return { kind: "rejected", error: res.error ?? "no data" };
}

// A confirmed pairing signs in only when it names a user; anything else ends the code.
export function confirmedUser(body: unknown): Record<string, unknown> | null {
  if (!body || typeof body !== "object") return null;
  const data = (body as { data?: unknown }).data;
  if (!data || typeof data !== "object") return null;
  return typeof (data as { username?: unknown }).username === "string" ? (data as Record<string, unknown>) : null;
}

export interface UnlockReply {
  unlocked?: unknown;
  signed_out?: unknown;
  attempts_left?: unknown;
}

export type UnlockOutcome = { kind: "unlocked" } | { kind: "signed-out" } | { kind: "message"; text: string };

export function unlockOutcome(reply: UnlockReply | null | undefined): UnlockOutcome {
  if (!reply || typeof reply !== "object") return { kind: "message", text: TEXTS.pinUnchecked };
  if (reply.unlocked === true) return { kind: "unlocked" };
  if (reply.signed_out === true) return { kind: "signed-out" };
  const left = reply.attempts_left;
  if (typeof left !== "number") return { kind: "message", text: TEXTS.pinUnchecked };
  return { kind: "message", text: `Wrong PIN. ${left} ${left === 1 ? "try" : "tries"} left before you have to sign in again.` };
}

export function pinError(value: string | undefined): string | null {
  if (!value) return "Please enter a 6-digit PIN!";
  return /^\d{6}$/.test(value) ? null : "PIN must be exactly 6 digits.";
}

export function confirmPinError(pin: string | undefined, confirm: string | undefined): string | null {
  if (!confirm) return "Please confirm your PIN!";
  return pin === confirm ? null : "The two PINs do not match!";
}

export const PIN_DIALOG_TEXT =
  "The app locks itself after 10 minutes without activity on the scanning page. You'll use this PIN to get back in, without signing in again.";

export function pinDialogTexts(hasPin: boolean) {
  return hasPin
    ? { title: "Change unlock PIN", pinLabel: "New PIN", submit: "Change PIN" }
    : { title: "Set an unlock PIN", pinLabel: "PIN", submit: "Set PIN" };
}
