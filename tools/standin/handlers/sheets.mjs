// Uploads and scanned answer sheets: an upload address per file (the storage PUT takes the bytes
// without a cookie, from the program's own origin), sheet creation with the checks and refusals of
// the service, counts, duplicate checks, groups, lists, copies, corrections and removal.
import crypto from "node:crypto";
import { runListQuery, tableMeta } from "../lib/list-query.mjs";
import { Reply, empty, ok, raw, refuse } from "../lib/reply.mjs";
import { uuid } from "../lib/state.mjs";

const SHEET = "/v1/digital_evaluation/scanned_answer_sheet/";
const PURPOSES = new Set(["scanned_answer_sheet", "answer_sheet_blank_page"]);
const SYSTEM_LABELS = ["question_paper_id", "roll_number_enrollment_number", "roll_number", "enrollment_number"];

function format(state, id) {
  const f = state.formats.find((x) => x.uuid === id);
  if (!f) refuse(404, "Scanning format not found.");
  return { ...f, policy: state.policies.find((p) => p.uuid === f.policy) };
}

// The decoded text of each field of a read, keyed by field id.
function fieldValues(parsed) {
  const out = {};
  for (const f of parsed?.fields ?? []) {
    const id = f?.field_id ?? f?.id;
    if (typeof id === "string") out[id] = typeof f.value === "string" ? f.value : String(f.value ?? "");
  }
  return out;
}

function systemValues(policy, values) {
  const out = {};
  for (const field of policy?.template?.fields ?? []) {
    if (field.system_label && SYSTEM_LABELS.includes(field.system_label)) out[`parsed_${field.system_label}`] = values[field.id] ?? null;
  }
  return out;
}

function sheetRow(state, s) {
  const f = state.formats.find((x) => x.uuid === s.format);
  const policy = f && state.policies.find((p) => p.uuid === f.policy);
  return {
    uuid: s.uuid,
    full_copy_name: s.full_copy_name,
    scanned_by: s.scanned_by,
    scanned_at: s.scanned_at,
    created_at: s.created_at,
    group: s.group,
    ...systemValues(policy, s.values),
  };
}

function groupOf(policy, values) {
  const field = policy?.aggregation_field;
  if (!field) return "all";
  const v = values[field];
  return v === undefined || v === "" ? "unknown" : v;
}

function sameFields(a, b) {
  const keys = Object.keys(b);
  return keys.length > 0 && keys.every((k) => a[k] === b[k]);
}

function completeUpload(state, id, purpose) {
  const u = state.uploads.get(String(id ?? ""));
  if (!u || u.purpose !== purpose) return null;
  return u.bytes ? u : null;
}

export function register(router, standin) {
  router.add("POST", "/v1/core/upload_file/", ({ state, body }) => {
    const errors = {};
    if (!PURPOSES.has(body?.purpose)) errors.purpose = ["Unknown purpose."];
    if (!Number.isInteger(body?.content_length) || body.content_length <= 0) errors.content_length = ["Enter a positive whole number."];
    if (!/^[\w.+-]+\/[\w.+-]+$/.test(String(body?.content_type ?? ""))) errors.content_type = ["Enter a content type."];
    if (!String(body?.file_name ?? "").trim()) errors.file_name = ["This field is required."];
    if (Object.keys(errors).length) refuse(400, errors);
    const id = uuid();
    const signature = crypto.randomBytes(12).toString("hex");
    state.uploads.set(id, { uuid: id, purpose: body.purpose, content_length: body.content_length, content_type: body.content_type, file_name: body.file_name, signature, bytes: null });
    const origin = standin.publicOrigin ?? standin.url;
    return ok({ uuid: id, presigned_url: `${origin}/__storage/${id}?signature=${signature}` });
  });

  // The storage service: no cookie, the declared length and type, a pre-flight from the page.
  router.add("PUT", "/__storage/{id}", ({ state, params, query, req, bytes }) => {
    const u = state.uploads.get(params.id);
    if (!u || query.get("signature") !== u.signature) refuse(403, "Signature does not match.");
    if (req.headers.cookie) refuse(400, "Storage takes no cookies.");
    if ((req.headers["content-type"] ?? "") !== u.content_type) refuse(400, `Content-Type must be ${u.content_type}.`);
    if (bytes.length !== u.content_length) refuse(400, `Expected ${u.content_length} bytes, got ${bytes.length}.`);
    const disposition = req.headers["content-disposition"] ?? "";
    if (disposition && !/^(inline|attachment)(;|$)/.test(disposition)) refuse(400, "Malformed Content-Disposition.");
    // The exact name, when given in UTF-8, must be the name the upload was asked for.
    const exact = /filename\*=UTF-8''([A-Za-z0-9\-._~%]*)$/.exec(disposition);
    let named = null;
    try {
      named = exact && decodeURIComponent(exact[1]);
    } catch {
      refuse(400, "Malformed Content-Disposition.");
    }
    if (exact && named !== u.file_name) refuse(400, "Content-Disposition names another file.");
    u.disposition = disposition;
    u.bytes = Buffer.from(bytes);
    return empty(200);
  }, { public: true, cors: true });

  router.add("POST", SHEET, ({ state, body, session }) => {
    const errors = {};
    const full = completeUpload(state, body?.full_copy, "scanned_answer_sheet");
    const masked = completeUpload(state, body?.masked_copy, "scanned_answer_sheet");
    if (!full) errors.full_copy = ["Upload not found or not complete."];
    if (!masked) errors.masked_copy = ["Upload not found or not complete."];
    if (full && masked && full === masked) errors.non_field_errors = ["Full and masked copies must differ."];
    if (!Array.isArray(body?.parsed_data?.fields)) errors.parsed_data = ["Read result has no fields."];
    const f = state.formats.find((x) => x.uuid === body?.scanning_window_format);
    if (!f) errors.scanning_window_format = ["Unknown scanning format."];
    if (Object.keys(errors).length) refuse(400, errors);
    // A repeated creation for the same full copy names the sheet it already made and that full
    // copy, so a client whose request key the service forgot can tell its own sheet from another's.
    const made = state.sheets.find((s) => s.full_copy === full.uuid);
    if (made) return new Reply(409, { error: "This sheet has already been uploaded.", data: { uuid: made.uuid, full_copy: made.full_copy } });
    const policy = state.policies.find((p) => p.uuid === f.policy);
    const values = fieldValues(body.parsed_data);
    const me = state.employees.find((e) => e.user === session.user.uuid);
    const sheet = {
      uuid: uuid(),
      format: f.uuid,
      full_copy: full.uuid,
      masked_copy: masked.uuid,
      full_copy_name: full.file_name,
      parsed_data: body.parsed_data,
      values,
      group: groupOf(policy, values),
      scanned_at: String(body.scanned_at ?? new Date(state.clock.now()).toISOString()),
      created_at: new Date(state.clock.now()).toISOString(),
      scanned_by: { user_display_name: session.user.display_name, code: me?.code ?? "", department_label: me?.display_designation ?? "" },
    };
    state.sheets.push(sheet);
    return ok({ uuid: sheet.uuid }, "Answer sheet uploaded.");
  });

  const byFormat = (state, id) => {
    format(state, id);
    return state.sheets.filter((s) => s.format === id);
  };

  router.add("GET", `${SHEET}by_format/{id}/count/`, ({ state, params }) => ok({ count: byFormat(state, params.id).length }));
  router.add("POST", `${SHEET}by_format/{id}/duplicate_check/`, ({ state, params, body }) => {
    const wanted = body?.parsed_fields ?? {};
    return ok({ duplicate_count: byFormat(state, params.id).filter((s) => sameFields(s.values, wanted)).length });
  });
  router.add("GET", `${SHEET}by_format/{id}/grouped/`, ({ state, params }) => {
    const counts = new Map();
    for (const s of byFormat(state, params.id)) counts.set(s.group, (counts.get(s.group) ?? 0) + 1);
    return ok({ rows: [...counts].map(([label, count]) => ({ label, count })) });
  });
  const sheetColumns = tableMeta([["full_copy_name", "File"], ["scanned_at", "Scanned at"], ["created_at", "Uploaded at"]]);
  router.add("GET", `${SHEET}by_format/{id}/list/`, ({ state, params }) => (byFormat(state, params.id), ok(sheetColumns)));
  router.add("POST", `${SHEET}by_format/{id}/list/`, ({ state, params, query, body }) => {
    const label = query.get("label") ?? "all";
    const rows = byFormat(state, params.id).filter((s) => label === "all" || s.group === label).map((s) => sheetRow(state, s));
    return ok(runListQuery(rows, body, query, { fields: ["uuid", "full_copy_name", "scanned_at", "created_at"] }));
  });
  router.add("POST", `${SHEET}by_format/{id}/duplicates/`, ({ state, params, query, body }) => {
    let wanted = {};
    try {
      wanted = JSON.parse(query.get("parsed_fields") ?? "{}");
    } catch {
      refuse(400, { parsed_fields: ["Must be a JSON object."] });
    }
    const rows = byFormat(state, params.id).filter((s) => sameFields(s.values, wanted)).map((s) => sheetRow(state, s));
    return ok(runListQuery(rows, body, query, { fields: ["uuid"], defaultLimit: 20 }));
  });

  const sheet = (state, id) => {
    const s = state.sheets.find((x) => x.uuid === id);
    if (!s) refuse(404, "Answer sheet not found.");
    return s;
  };
  for (const copy of ["full_copy", "masked_copy"]) {
    router.add("GET", `${SHEET}detail/{id}/${copy}/`, ({ state, params }) => {
      const u = state.uploads.get(sheet(state, params.id)[copy]);
      return raw(200, u.bytes, "application/pdf");
    });
  }
  router.add("PUT", `${SHEET}{id}/parsed_fields/`, ({ state, params, body }) => {
    const s = sheet(state, params.id);
    const changes = body?.parsed_fields;
    if (!changes || typeof changes !== "object" || Array.isArray(changes)) refuse(400, { parsed_fields: ["Must be an object."] });
    for (const [k, v] of Object.entries(changes)) s.values[k] = String(v);
    const f = state.formats.find((x) => x.uuid === s.format);
    s.group = groupOf(f && state.policies.find((p) => p.uuid === f.policy), s.values);
    return ok(null, "Answer sheet updated.");
  });
  router.add("DELETE", `${SHEET}{id}/`, ({ state, params }) => {
    const s = sheet(state, params.id);
    state.sheets = state.sheets.filter((x) => x !== s);
    return ok(null, "Answer sheet removed.");
  });
}
