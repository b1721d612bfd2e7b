// The control API of tests: read and clear the request log, set fault switches, move the clock,
// read the latest OTP of an address, confirm a QR pairing as another device would.
import { ok, refuse } from "../lib/reply.mjs";

export function register(router, standin) {
  const pub = { public: true };
  router.add("GET", "/__test/log", () => ok(standin.log.entries()), pub);
  router.add("DELETE", "/__test/log", () => (standin.log.clear(), ok()), pub);
  router.add("POST", "/__test/faults", ({ body }) => (standin.faults.set(body ?? {}), ok()), pub);
  router.add("DELETE", "/__test/faults", () => (standin.faults.clear(), ok()), pub);
  router.add("POST", "/__test/clock", ({ state, body }) => (state.clock.advance(Number(body?.advance_ms ?? 0)), ok()), pub);
  router.add("GET", "/__test/otp", ({ state, query }) => {
    const code = state.lastOtp.get(query.get("address") ?? "");
    if (!code) refuse(404, "no OTP for that address");
    return ok({ code });
  }, pub);
  router.add("POST", "/__test/pairing/confirm", ({ state, body }) => {
    const pairing = state.pairings.get(String(body?.uuid ?? ""));
    if (!pairing) refuse(404, "no such pairing");
    pairing.confirmedBy = state.users.find((u) => u.username === (body?.username ?? "demo")) ?? state.users[0];
    return ok();
  }, pub);
  router.add("GET", "/__test/analytics", () => ok(standin.analytics), pub);
}
