import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { useStandin } from "../lib/in-tests.mjs";

let standin;
let request;

useStandin((s, r) => {
  standin = s;
  request = r;
});

async function captcha() {
  return (await request("POST", "/captcha/issue", { body: { sitekey: "k" } })).json.data.token;
}

async function emailSignIn() {
  const sent = await request("POST", "/v1/core/auth/email_login/", { body: { email: "demo@brevana.test", token: await captcha() } });
  assert.equal(sent.status, 200, JSON.stringify(sent.json));
  const code = standin.state.lastOtp.get("demo@brevana.test");
  return { uuid: sent.json.data.uuid, code };
}

describe("sign-in rules", () => {
  it("signs in by e-mail OTP and knows the session by its cookie only", async () => {
    const { uuid, code } = await emailSignIn();
    const r = await request("POST", "/v1/core/auth/verify_otp/", { body: { uuid, otp_code: code, token: await captcha() } });
    assert.equal(r.status, 200);
    const setCookie = r.headers["set-cookie"];
    assert.equal(setCookie.length, 1);
    assert.match(setCookie[0], /^sessionid=[0-9a-f]+; Path=\/; HttpOnly/);
    const cookie = setCookie[0].split(";")[0];
    const me = await request("GET", "/v1/core/auth/", { cookie });
    assert.equal(me.json.data.username, "demo");
    assert.equal((await request("GET", "/v1/core/auth/")).status, 401);
    assert.equal((await request("DELETE", "/v1/core/auth/", { cookie })).status, 200);
    assert.equal((await request("GET", "/v1/core/auth/", { cookie })).status, 401);
  });

  it("spends a captcha token once", async () => {
    const token = await captcha();
    const body = { email: "demo@brevana.test", token };
    assert.equal((await request("POST", "/v1/core/auth/email_login/", { body })).status, 200);
    const again = await request("POST", "/v1/core/auth/email_login/", { body });
    assert.deepEqual([again.status, again.json], [400, { error: "Captcha verification failed." }]);
  });

  it("allows three wrong codes, then refuses even the right one", async () => {
    const { uuid, code } = await emailSignIn();
    const wrong = code === "000000" ? "111111" : "000000";
    for (let i = 0; i < 3; i++) {
      const r = await request("POST", "/v1/core/auth/verify_otp/", { body: { uuid, otp_code: wrong, token: await captcha() } });
      assert.equal(r.status, 400);
    }
    const r = await request("POST", "/v1/core/auth/verify_otp/", { body: { uuid, otp_code: code, token: await captcha() } });
    assert.deepEqual(r.json, { error: "Too many failed attempts. Please request a new OTP." });
  });

  it("lets an OTP expire after five minutes", async () => {
    const { uuid, code } = await emailSignIn();
    standin.state.clock.advance(300001);
    const r = await request("POST", "/v1/core/auth/verify_otp/", { body: { uuid, otp_code: code, token: await captcha() } });
    assert.deepEqual(r.json, { error: "OTP expired. Please request a new OTP." });
  });
});

describe("PIN lock", () => {
  it("counts wrong PINs down and ends the session at zero", async () => {
    const { uuid, code } = await emailSignIn();
    const r = await request("POST", "/v1/core/auth/verify_otp/", { body: { uuid, otp_code: code, token: await captcha() } });
    const cookie = r.headers["set-cookie"][0].split(";")[0];
    await request("POST", "/v1/core/auth/pin/lock/", { cookie });
    assert.equal((await request("GET", "/v1/core/auth/", { cookie })).json.data.locked, true);
    const answers = [];
    for (let i = 0; i < 5; i++) answers.push((await request("POST", "/v1/core/auth/pin/unlock/", { cookie, body: { pin: "000000" } })).json.data);
    assert.deepEqual(answers.map((a) => [a.attempts_left, a.signed_out]), [[4, false], [3, false], [2, false], [1, false], [0, true]]);
    assert.equal((await request("GET", "/v1/core/auth/", { cookie })).status, 401);
  });
});

describe("test switches", () => {
  it("answers with a forced status, then normally; logs every request", async () => {
    standin.faults.set({ path: "/v1/core/auth/", method: "GET", status: 500, body: { error: "boom" }, times: 1 });
    assert.equal((await request("GET", "/v1/core/auth/")).status, 500);
    assert.equal((await request("GET", "/v1/core/auth/")).status, 401);
    const logged = standin.log.entries({ path: "/v1/core/auth/" }).filter((e) => e.method === "GET");
    assert.ok(logged.length >= 2);
  });

  it("replays the first reply of an idempotency key", async () => {
    const headers = { "idempotency-key": "k-1" };
    const a = await request("POST", "/captcha/issue", { body: { sitekey: "k" }, headers });
    const b = await request("POST", "/captcha/issue", { body: { sitekey: "k" }, headers });
    assert.equal(a.json.data.token, b.json.data.token);
  });

  it("answers a storage-style CORS preflight only for the program's origin", async () => {
    const ok = await request("OPTIONS", "/captcha/issue", { headers: { origin: "app://localhost", "access-control-request-method": "POST" } });
    assert.equal(ok.headers["access-control-allow-origin"], "app://localhost");
    const no = await request("OPTIONS", "/captcha/issue", { headers: { origin: "https://elsewhere.example", "access-control-request-method": "POST" } });
    assert.equal(no.status, 403);
  });
});
