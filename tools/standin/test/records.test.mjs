import assert from "node:assert/strict";
import { describe, it } from "node:test";
import { startSession } from "../handlers/auth.mjs";
import { useStandin } from "../lib/in-tests.mjs";

let standin;
let request;
let cookie;

useStandin((s, r) => {
  standin = s;
  request = r;
  cookie = `sessionid=${startSession(standin.state, standin.state.users[0])}`;
});

const POLICY = "/v1/digital_evaluation/answer_sheet_format_policy/";

async function upload(bytes, name = "s.pdf") {
  const made = await request("POST", "/v1/core/upload_file/", {
    cookie,
    body: { purpose: "scanned_answer_sheet", content_length: bytes.length, content_type: "application/pdf", file_name: name },
  });
  const target = new URL(made.json.data.presigned_url);
  const put = await request("PUT", target.pathname + target.search, {
    body: bytes,
    headers: { "content-type": "application/pdf", "content-disposition": `inline; filename="${name}"`, origin: "app://localhost" },
  });
  return { uuid: made.json.data.uuid, put };
}

describe("records and lists", () => {
  it("lists, filters and sorts policies by allow-listed fields only", async () => {
    for (const name of ["Beta exam", "alpha exam"]) {
      const r = await request("POST", POLICY, { cookie, body: { name, short_name: name.slice(0, 4), template: null } });
      assert.equal(r.status, 200, JSON.stringify(r.json));
    }
    const body = (rules, sorts = []) => ({ fields: [], filters: { id: "g", combinator: "and", rules }, sorts });
    const list = await request("POST", `${POLICY}list/?page=1&limit=10&default=false`, {
      cookie,
      body: body([{ id: "r", field: "name", operator: "icontains", value: "EXAM" }], ["-name"]),
    });
    assert.deepEqual(list.json.data.rows.map((r) => r.name), ["alpha exam", "Beta exam"]);
    assert.equal(list.json.data.count, 2);
    const bad = await request("POST", `${POLICY}list/?page=1`, { cookie, body: body([{ id: "r", field: "__proto__", operator: "in", value: [] }]) });
    assert.equal(bad.status, 400);
  });

  it("refuses a name that does not begin with a letter or digit, and a window whose dates do not run forwards", async () => {
    const p = await request("POST", POLICY, { cookie, body: { name: "-x", short_name: "x" } });
    assert.deepEqual(p.json, { error: { name: ["Name must begin with a letter or digit."] } });
    const w = await request("POST", "/v1/digital_evaluation/answer_sheet_scanning_window/", {
      cookie,
      body: { name: "W", short_name: "W", format_policies: [standin.state.policies[0].uuid], from_date: "2026-01-02", to_date: "2026-01-02", allocations: [] },
    });
    assert.deepEqual(w.json.error.non_field_errors, ["From date must be before to date."]);
  });
});

describe("uploads and sheets", () => {
  it("takes a storage PUT without a cookie, then creates a sheet once", async () => {
    const pre = await request("OPTIONS", "/__storage/x", {
      headers: { origin: "app://localhost", "access-control-request-method": "PUT", "access-control-request-headers": "content-type,content-disposition" },
    });
    assert.equal(pre.status, 204);
    assert.match(pre.headers["access-control-allow-headers"], /content-disposition/);
    const full = await upload(Buffer.from("%PDF-full"));
    const masked = await upload(Buffer.from("%PDF-masked"), "s_masked.pdf");
    assert.equal(full.put.status, 200);
    assert.equal(full.put.headers["access-control-allow-origin"], "app://localhost");
    const format = standin.state.formats[0].uuid;
    const body = { full_copy: full.uuid, masked_copy: masked.uuid, parsed_data: { fields: [{ field_id: "f0", value: "202311" }] }, scanning_window_format: format, scanned_at: "2026-03-02T09:00:00Z" };
    const first = await request("POST", "/v1/digital_evaluation/scanned_answer_sheet/", { cookie, body, headers: { "idempotency-key": "sheet-1" } });
    assert.equal(first.status, 200, JSON.stringify(first.json));
    const retried = await request("POST", "/v1/digital_evaluation/scanned_answer_sheet/", { cookie, body, headers: { "idempotency-key": "sheet-1" } });
    assert.deepEqual(retried.json, first.json);
    const again = await request("POST", "/v1/digital_evaluation/scanned_answer_sheet/", { cookie, body });
    assert.equal(again.status, 409);
    assert.deepEqual(again.json.data, { uuid: first.json.data.uuid, full_copy: full.uuid });
    const count = await request("GET", `/v1/digital_evaluation/scanned_answer_sheet/by_format/${format}/count/`, { cookie });
    assert.equal(count.json.data.count, 1);
    const dup = await request("POST", `/v1/digital_evaluation/scanned_answer_sheet/by_format/${format}/duplicate_check/`, { cookie, body: { parsed_fields: { f0: "202311" } } });
    assert.equal(dup.json.data.duplicate_count, 1);
  });

  it("keeps a sheet made before its reply was lost, and gives it again for the same key", async () => {
    const full = await upload(Buffer.from("%PDF-lost"), "lost.pdf");
    const masked = await upload(Buffer.from("%PDF-lost-masked"), "lost_masked.pdf");
    const format = standin.state.formats[0].uuid;
    const body = { full_copy: full.uuid, masked_copy: masked.uuid, parsed_data: { fields: [] }, scanning_window_format: format, scanned_at: "2026-03-02T09:00:00Z" };
    const path = "/v1/digital_evaluation/scanned_answer_sheet/";
    const before = standin.state.sheets.length;
    standin.faults.set({ path, method: "POST", dropAfter: true, times: 1 });
    await assert.rejects(request("POST", path, { cookie, body, headers: { "idempotency-key": "sheet-lost" } }));
    const retried = await request("POST", path, { cookie, body, headers: { "idempotency-key": "sheet-lost" } });
    assert.equal(retried.status, 200);
    assert.equal(standin.state.sheets.length, before + 1);
    assert.equal(retried.json.data.uuid, standin.state.sheets.at(-1).uuid);
  });

  it("refuses a storage PUT whose exact file name is not the one asked for", async () => {
    const made = await request("POST", "/v1/core/upload_file/", {
      cookie,
      body: { purpose: "scanned_answer_sheet", content_length: 5, content_type: "application/pdf", file_name: "é.pdf" },
    });
    const target = new URL(made.json.data.presigned_url);
    const put = (disposition) =>
      request("PUT", target.pathname + target.search, { body: Buffer.from("%PDF-"), headers: { "content-type": "application/pdf", "content-disposition": disposition } });
    assert.equal((await put(`inline; filename="_.pdf"; filename*=UTF-8''e.pdf`)).status, 400);
    assert.equal((await put(`inline; filename="_.pdf"; filename*=UTF-8''%C3%A9.pdf`)).status, 200);
  });

  it("refuses a storage PUT of another length than declared", async () => {
    const made = await request("POST", "/v1/core/upload_file/", {
      cookie,
      body: { purpose: "scanned_answer_sheet", content_length: 10, content_type: "application/pdf", file_name: "a.pdf" },
    });
    const target = new URL(made.json.data.presigned_url);
    const put = await request("PUT", target.pathname + target.search, { body: Buffer.from("short"), headers: { "content-type": "application/pdf" } });
    assert.equal(put.status, 400);
  });
});
