// Sign-in by one-time password and QR pairing, the unlock PIN and sign-out, with the limits a real
// service enforces: OTP expiry and attempts, single-use captcha tokens, PIN attempts, lock state.
import { created, empty, fail, ok, refuse } from "../lib/reply.mjs";
import { currentUser, token, uuid } from "../lib/state.mjs";

export const OTP_TTL_MS = 300000;
export const OTP_ATTEMPTS = 3;
export const PIN_ATTEMPTS = 5;
export const PAIRING_TTL_MS = 120000;
export const CAPTCHA_TTL_MS = 300000;

const PAIRING_ALPHABET = "ABCDEFGHJKMNPQRSTUVWXYZ23456789";

function sessionCookieHeader(id) {
  return `sessionid=${id}; Path=/; HttpOnly; Secure; SameSite=Lax`;
}

export function startSession(state, user, device = {}) {
  const id = token(20);
  const now = state.clock.now();
  state.sessions.set(id, { id, uuid: uuid(), user, locked: false, pinAttempts: PIN_ATTEMPTS, created: now, lastActivity: now, device });
  return id;
}

function spendCaptcha(state, value) {
  if (typeof value !== "string" || value === "") refuse(400, { token: ["Captcha token is required."] });
  const entry = state.captchaTokens.get(value);
  if (!entry || entry.used || entry.expires < state.clock.now()) refuse(400, "Captcha verification failed.");
  entry.used = true;
}

function otpCode() {
  return String(Math.floor(Math.random() * 1e6)).padStart(6, "0");
}

function startOtp(ctx, user, address) {
  const { state } = ctx;
  const id = uuid();
  const code = otpCode();
  state.otps.set(id, { user, code, expires: state.clock.now() + OTP_TTL_MS, attempts: 0, used: false });
  state.lastOtp.set(address, code);
  ctx.say(`OTP for ${address} is ${code} (valid 5 minutes)`);
  return id;
}

function device(req) {
  const ua = req.headers["user-agent"] ?? "";
  return { user_agent: ua, device_browser: ua.split("/")[0] || "Unknown", device_os: /\(([^;)]+)/.exec(ua)?.[1] ?? "Unknown", ip_address: "127.0.0.1" };
}

function pairingCode() {
  let s = "";
  for (let i = 0; i < 8; i++) s += PAIRING_ALPHABET[Math.floor(Math.random() * PAIRING_ALPHABET.length)];
  return `${s.slice(0, 4)}-${s.slice(4)}`;
}

export function register(router) {
  router.add("GET", "/v1/core/auth/", ({ session }) => ok(currentUser(session.user, session)));

  router.add("DELETE", "/v1/core/auth/", ({ state, session }) => {
    state.sessions.delete(session.id);
    return ok(null, "Log out successful!", { "set-cookie": "sessionid=; Path=/; Max-Age=0; HttpOnly; Secure; SameSite=Lax" });
  });

  router.add("POST", "/v1/core/auth/email_login/", (ctx) => {
    const { state, body } = ctx;
    const email = String(body?.email ?? "").trim().toLowerCase();
    if (!email) refuse(400, { email: ["This field is required."] });
    spendCaptcha(state, body?.token);
    const user = state.users.find((u) => u.email.toLowerCase() === email);
    if (!user) refuse(400, "No account is registered with this email address.");
    return ok({ uuid: startOtp(ctx, user, email) }, "OTP sent to your email.");
  }, { public: true });

  router.add("POST", "/v1/core/auth/whatsapp_login/", (ctx) => {
    const { state, body } = ctx;
    const phone = String(body?.phone_number ?? "").trim();
    if (!phone) refuse(400, { phone_number: ["This field is required."] });
    spendCaptcha(state, body?.token);
    const user = state.users.find((u) => u.phone_number === phone);
    if (!user) refuse(400, "No account is registered with this mobile number.");
    return ok({ uuid: startOtp(ctx, user, phone) }, "OTP sent on WhatsApp.");
  }, { public: true });

  router.add("POST", "/v1/core/auth/verify_otp/", ({ state, body, req }) => {
    spendCaptcha(state, body?.token);
    const otp = state.otps.get(String(body?.uuid ?? ""));
    if (!otp || otp.used) refuse(400, "OTP session not found. Please request a new OTP.");
    if (otp.expires < state.clock.now()) refuse(400, "OTP expired. Please request a new OTP.");
    if (otp.attempts >= OTP_ATTEMPTS) refuse(400, "Too many failed attempts. Please request a new OTP.");
    if (String(body?.otp_code ?? "") !== otp.code) {
      otp.attempts += 1;
      refuse(400, { otp_code: ["Invalid OTP."] });
    }
    otp.used = true;
    const id = startSession(state, otp.user, device(req));
    return ok(currentUser(otp.user, state.sessions.get(id)), "Logged in successfully.", { "set-cookie": sessionCookieHeader(id) });
  }, { public: true });

  router.add("POST", "/v1/core/auth/qr/", ({ state, body }) => {
    spendCaptcha(state, body?.token);
    const id = uuid();
    const code = pairingCode();
    state.pairings.set(id, { code, expires: state.clock.now() + PAIRING_TTL_MS, confirmedBy: null, delivered: false });
    return created({ uuid: id, code });
  }, { public: true });

  router.add("GET", "/v1/core/auth/qr/{identifier}/", ({ state, params, req }) => {
    const pairing = state.pairings.get(params.identifier);
    if (!pairing) return fail(404, "Pairing not found.");
    if (pairing.delivered || pairing.expires < state.clock.now()) return fail(410, "Code expired.");
    if (!pairing.confirmedBy) return empty(202);
    pairing.delivered = true;
    const id = startSession(state, pairing.confirmedBy, device(req));
    return ok(currentUser(pairing.confirmedBy, state.sessions.get(id)), "", { "set-cookie": sessionCookieHeader(id) });
  }, { public: true });

  const pairingByCode = (state, code) => {
    const wanted = String(code ?? "").trim().toUpperCase();
    for (const p of state.pairings.values()) {
      if (p.code === wanted && !p.confirmedBy && p.expires >= state.clock.now()) return p;
    }
    return null;
  };

  router.add("GET", "/v1/core/auth/qr/confirm/", ({ state, query }) => {
    const pairing = pairingByCode(state, query.get("code"));
    if (!pairing) refuse(400, "Invalid or expired code.");
    return ok({ device_browser: "Brevana Web", device_os: "Unknown", ip_address: "127.0.0.1" });
  });

  router.add("POST", "/v1/core/auth/qr/confirm/", ({ state, body, session }) => {
    const pairing = pairingByCode(state, body?.code);
    if (!pairing) refuse(400, "Invalid or expired code.");
    pairing.confirmedBy = session.user;
    return ok(null, "Device confirmed.");
  });

  router.add("PUT", "/v1/core/auth/pin/", ({ body, session }) => {
    const pin = String(body?.pin ?? "");
    if (!/^\d{6}$/.test(pin)) refuse(400, { pin: ["PIN must be exactly 6 digits."] });
    const user = session.user;
    if (user.pin && body?.current_pin !== user.pin) refuse(400, { current_pin: ["Current PIN is not correct."] });
    user.pin = pin;
    return ok(null, "PIN saved.");
  });

  router.add("POST", "/v1/core/auth/pin/lock/", ({ session }) => {
    if (!session.user.pin) refuse(400, "Set an unlock PIN first.");
    session.locked = true;
    return ok(null, "");
  });

  router.add("POST", "/v1/core/auth/pin/unlock/", ({ state, body, session }) => {
    if (!session.locked) return ok({ unlocked: true, signed_out: false, attempts_left: session.pinAttempts });
    if (String(body?.pin ?? "") === session.user.pin) {
      session.locked = false;
      session.pinAttempts = PIN_ATTEMPTS;
      return ok({ unlocked: true, signed_out: false, attempts_left: PIN_ATTEMPTS });
    }
    session.pinAttempts -= 1;
    if (session.pinAttempts <= 0) {
      state.sessions.delete(session.id);
      return ok({ unlocked: false, signed_out: true, attempts_left: 0 });
    }
    return ok({ unlocked: false, signed_out: false, attempts_left: session.pinAttempts });
  });

  router.add("POST", "/v1/core/auth/pin/forgot/", ({ state, session }) => {
    state.sessions.delete(session.id);
    return ok(null, "Signed out. Sign in again to set a new PIN.");
  });

  router.add("GET", "/v1/core/auth/sessions/", ({ state, session }) =>
    ok(
      [...state.sessions.values()]
        .filter((s) => s.user === session.user)
        .map((s) => ({
          uuid: s.uuid,
          is_current: s === session,
          device_browser: s.device.device_browser ?? "Unknown",
          device_os: s.device.device_os ?? "Unknown",
          user_agent: s.device.user_agent ?? "",
          ip_address: s.device.ip_address ?? "127.0.0.1",
          login_method_label: "OTP",
          created_at: new Date(s.created).toISOString(),
          last_activity: new Date(s.lastActivity).toISOString(),
        })),
    ),
  );

  router.add("DELETE", "/v1/core/auth/sessions/{identifier}/", ({ state, params, session }) => {
    const target = [...state.sessions.values()].find((s) => s.uuid === params.identifier && s.user === session.user);
    if (!target) refuse(404, "Session not found.");
    state.sessions.delete(target.id);
    return ok(null, "Session logged out.");
  });

  router.add("DELETE", "/v1/core/auth/sessions/", ({ state, session }) => {
    for (const s of [...state.sessions.values()]) if (s.user === session.user && s !== session) state.sessions.delete(s.id);
    return ok(null, "Other sessions logged out.");
  });
}
