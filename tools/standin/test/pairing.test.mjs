import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { startSession } from "../handlers/auth.mjs";
import { useStandin } from "../lib/in-tests.mjs";

let standin;
let request;

useStandin((s, r) => {
  standin = s;
  request = r;
});

const captcha = async () => (await request("POST", "/captcha/issue", { body: { sitekey: "k" } })).json.data.token;

describe("QR pairing", () => {
  it("waits for a signed-in device, hands the new session out once, then refuses the code", async () => {
    const made = await request("POST", "/v1/core/auth/qr/", { body: { token: await captcha() } });
    const { uuid, code } = made.json.data;
    assert.match(code, /^[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{4}-[23456789ABCDEFGHJKMNPQRSTUVWXYZ]{4}$/);
    assert.equal((await request("GET", `/v1/core/auth/qr/${uuid}/`)).status, 202);

    const cookie = `sessionid=${startSession(standin.state, standin.state.users[0])}`;
    const seen = await request("GET", `/v1/core/auth/qr/confirm/?code=${code.toLowerCase()}`, { cookie });
    assert.equal(seen.status, 200, JSON.stringify(seen.json));
    assert.equal((await request("POST", "/v1/core/auth/qr/confirm/", { cookie, body: { code } })).status, 200);

    const confirmed = await request("GET", `/v1/core/auth/qr/${uuid}/`);
    assert.equal(confirmed.status, 200);
    assert.equal(confirmed.json.data.username, "demo");
    assert.match(confirmed.headers["set-cookie"][0], /^sessionid=/);
    assert.equal((await request("GET", `/v1/core/auth/qr/${uuid}/`)).status, 410);
    assert.equal((await request("GET", `/v1/core/auth/qr/confirm/?code=${code}`, { cookie })).status, 400);
  });

  it("lets an unconfirmed code expire", async () => {
    const { uuid } = (await request("POST", "/v1/core/auth/qr/", { body: { token: await captcha() } })).json.data;
    standin.state.clock.advance(120001);
    assert.equal((await request("GET", `/v1/core/auth/qr/${uuid}/`)).status, 410);
  });
});
