import { describe, expect, it, vi } from "vitest";
import { afterFailedVerify, confirmPinError, confirmedUser, createPairingOutcome, startOtpExpiry, emailError, otpError, pairingPollOutcome, phoneError, pinError, unlockOutcome } from "./signIn";

describe("sign-in form rules", () => {
  it.each([
    [emailError, "", "Enter your registered email address."],
    [emailError, "demo@", "Enter a valid email address."],
    [emailError, " demo@brevana.test ", null],
    [otpError, "", "Please input your OTP!"],
    [otpError, "12345", "OTP must be exactly 6 digits."],
    [otpError, "12345a", "OTP must be exactly 6 digits."],
    [otpError, "123456", null],
    [phoneError, "", "Enter your registered mobile number."],
    [phoneError, "+9198765", "Phone number length is not valid"],
    [phoneError, "+910000000000", "Phone number is not valid"],
    [phoneError, "+919876543210", null],
    [pinError, "", "Please enter a 6-digit PIN!"],
    [pinError, "12a456", "PIN must be exactly 6 digits."],
    [pinError, "123456", null],
  ] as const)("%o(%j) -> %j", (rule, value, expected) => {
    expect(rule(value)).toBe(expected);
  });

  it("confirms the PIN", () => {
    expect(confirmPinError("123456", "")).toBe("Please confirm your PIN!");
    expect(confirmPinError("123456", "123457")).toBe("The two PINs do not match!");
    expect(confirmPinError("123456", "123456")).toBeNull();
  });

  it("starts over at the third failed verification, clears the code before", () => {
    expect(afterFailedVerify(0)).toEqual({ failures: 1, startOver: false });
    expect(afterFailedVerify(1)).toEqual({ failures: 2, startOver: false });
    expect(afterFailedVerify(2)).toEqual({ failures: 0, startOver: true });
  });
});

describe("pairing creation", () => {
  const reply = { status: 201 };
  it.each([
    ["no reply at all", { error: "connection refused" }, { kind: "never-completed", error: "connection refused" }],
    ["a refusal", { error: { error: "Captcha failed." }, response: { status: 400 } }, { kind: "rejected", error: { error: "Captcha failed." } }],
    ["a reply without data", { data: {}, response: reply }, { kind: "rejected", error: "no data" }],
    ["a code", { data: { data: { uuid: "p1", code: "ABCD-EFGH" } }, response: reply }, { kind: "pending", uuid: "p1", code: "ABCD-EFGH" }],
  ])("%s", (_name, res, outcome) => expect(createPairingOutcome(res)).toEqual(outcome));
});

describe("pairing poll", () => {
  it.each([
    [202, {}, "pending"],
    [200, {}, "pending"],
    [204, null, "pending"],
    [null, undefined, "pending"],
    [404, { error: "Pairing not found." }, "expired"],
    [410, { error: "Code expired." }, "expired"],
    [200, { data: { username: "demo" } }, "confirmed"],
  ] as const)("status %j -> %s", (status, body, kind) => {
    expect(pairingPollOutcome(status, body).kind).toBe(kind);
  });

  it("signs in only a confirmation that names a user", () => {
    expect(confirmedUser({ data: { uuid: "u", username: "demo" } })).toEqual({ uuid: "u", username: "demo" });
    expect(confirmedUser({ data: { uuid: "u" } })).toBeNull();
    expect(confirmedUser({ data: { username: 7 } })).toBeNull();
    expect(confirmedUser("ok")).toBeNull();
  });
});

describe("unlock reply", () => {
  it.each([
    [{ unlocked: true, signed_out: false, attempts_left: 5 }, { kind: "unlocked" }],
    [{ unlocked: false, signed_out: true, attempts_left: 0 }, { kind: "signed-out" }],
    [{ unlocked: false, signed_out: false, attempts_left: 1 }, { kind: "message", text: "Wrong PIN. 1 try left before you have to sign in again." }],
    [{ unlocked: false, signed_out: false, attempts_left: 2 }, { kind: "message", text: "Wrong PIN. 2 tries left before you have to sign in again." }],
    [null, { kind: "message", text: "Couldn't check your PIN. Check the connection and try again." }],
    [{}, { kind: "message", text: "Couldn't check your PIN. Check the connection and try again." }],
  ])("%j", (reply, outcome) => {
    expect(unlockOutcome(reply)).toEqual(outcome);
  });
});

describe("OTP session", () => {
  it("ends 300000 ms after the code was sent", async () => {
    vi.useFakeTimers();
    try {
      let ended = false;
      startOtpExpiry(() => (ended = true));
      await vi.advanceTimersByTimeAsync(299999);
      expect(ended).toBe(false);
      await vi.advanceTimersByTimeAsync(1);
      expect(ended).toBe(true);
    } finally {
      vi.useRealTimers();
    }
  });
});
