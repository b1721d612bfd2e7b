import assert from "node:assert/strict";
import fs from "node:fs";
import os from "node:os";
import path from "node:path";
import { after, before, describe, it } from "node:test";
import { startSession } from "../handlers/auth.mjs";
import { client } from "../lib/client.mjs";
import { startStandin } from "../lib/server.mjs";

// Each run its own folder: certificates made by another run are never taken for this one's.
const dir = fs.mkdtempSync(path.join(os.tmpdir(), "ostrel-standin-test-"));
let standin;
let request;

before(async () => {
  standin = await startStandin({ port: 0, dir, quiet: true });
  request = client(standin);
});
after(async () => {
  await standin.close();
  fs.rmSync(dir, { recursive: true, force: true });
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
