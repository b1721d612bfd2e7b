// Everything the stand-in knows, in memory: users and their sessions, sign-in attempts, records,
// uploads and sheets. Times come from `clock`, which tests can move forward.
import crypto from "node:crypto";

export const uuid = () => crypto.randomUUID();
export const token = (bytes = 24) => crypto.randomBytes(bytes).toString("hex");

export function makeClock() {
  let offset = 0;
  return {
    now: () => Date.now() + offset,
    advance(ms) {
      offset += ms;
    },
  };
}

export const DEMO = {
  username: "demo",
  email: "demo@brevana.test",
  phone: "+919876543210",
  pin: process.env.OSTREL_STANDIN_PIN || "123456",
};

export function makeState() {
  const clock = makeClock();
  const assessment = { uuid: "8f4c2a10-0000-4000-8000-000000000001", base_route: "assessment", module_label: "Assessment", logo: "assessment" };
  const demo = {
    uuid: "3b0e7f52-0000-4000-8000-000000000001",
    username: DEMO.username,
    display_name: "Demo Examiner",
    email: DEMO.email,
    phone_number: DEMO.phone,
    profile_image: { url: null },
    pin: DEMO.pin,
    modules: [assessment],
  };
  return {
    clock,
    users: [demo],
    // sessionid -> {user, locked, pinAttempts, created, lastActivity, device}
    sessions: new Map(),
    // otp uuid -> {user, code, expires, attempts, used}
    otps: new Map(),
    // captcha token -> {expires, used}
    captchaTokens: new Map(),
    // pairing uuid -> {code, expires, confirmedBy, delivered}
    pairings: new Map(),
    settings: new Map(),
    notifications: [],
    policies: [],
    windows: [],
    formats: [],
    employees: [],
    uploads: new Map(),
    sheets: [],
    // idempotency key -> the reply first given for it
    idempotent: new Map(),
    // the latest OTP code of each address, for tests and the console
    lastOtp: new Map(),
  };
}

// The reply shape of the current user.
export function currentUser(user, session) {
  return {
    uuid: user.uuid,
    username: user.username,
    display_name: user.display_name,
    email: user.email,
    profile_image: user.profile_image,
    has_pin: !!user.pin,
    locked: !!session?.locked,
    modules: user.modules,
  };
}
