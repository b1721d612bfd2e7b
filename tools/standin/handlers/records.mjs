// Format policies, scanning windows, employees and the user's scanning formats: read, write, list,
// choices, and a policy's blank page, with the checks the service makes on what it stores.
import { runListQuery, tableMeta } from "../lib/list-query.mjs";
import { ok, raw, refuse } from "../lib/reply.mjs";
import { uuid } from "../lib/state.mjs";

const POLICY = "/v1/digital_evaluation/answer_sheet_format_policy/";
const WINDOW = "/v1/digital_evaluation/answer_sheet_scanning_window/";
const NAME = /^[A-Za-z0-9]/;
const DATE = /^\d{4}-\d{2}-\d{2}$/;

function checkNames(body) {
  const errors = {};
  const name = String(body?.name ?? "");
  const short = String(body?.short_name ?? "");
  if (!name) errors.name = ["This field is required."];
  else if (name.length > 255) errors.name = ["Ensure this field has no more than 255 characters."];
  else if (!NAME.test(name)) errors.name = ["Name must begin with a letter or digit."];
  if (!short) errors.short_name = ["This field is required."];
  else if (short.length > 50) errors.short_name = ["Ensure this field has no more than 50 characters."];
  else if (!NAME.test(short)) errors.short_name = ["Short name must begin with a letter or digit."];
  return errors;
}

// The members every named record shares, after its checks passed.
function named(body, existing) {
  return { uuid: existing?.uuid ?? uuid(), name: body.name, short_name: body.short_name, description: body.description ?? "" };
}

function policyFrom(body, state, existing) {
  const errors = checkNames(body);
  const template = body?.template ?? null;
  if (template !== null && (typeof template !== "object" || !Array.isArray(template.fiducials) || !Array.isArray(template.fields))) {
    errors.template = ["Template is not valid."];
  }
  let blank = existing?.blank_page ?? null;
  if (body?.blank_page) {
    const upload = state.uploads.get(String(body.blank_page));
    if (!upload || upload.purpose !== "answer_sheet_blank_page" || !upload.bytes) errors.blank_page = ["Upload not found."];
    else blank = { upload: upload.uuid, bytes: upload.bytes, type: upload.content_type };
  }
  if (Object.keys(errors).length) refuse(400, errors);
  return {
    ...named(body, existing),
    aggregation_field: body.aggregation_field ?? null,
    template,
    blank_page: blank,
    created_at: existing?.created_at ?? new Date(state.clock.now()).toISOString(),
  };
}

const policyOut = (p) => ({
  uuid: p.uuid,
  name: p.name,
  short_name: p.short_name,
  description: p.description,
  aggregation_field: p.aggregation_field,
  template: p.template,
  has_blank_page: !!p.blank_page,
  created_at: p.created_at,
});

function windowFrom(body, state, existing) {
  const errors = checkNames(body);
  const policies = Array.isArray(body?.format_policies) ? body.format_policies.map(String) : [];
  if (!policies.length) errors.format_policies = ["Select at least one format policy."];
  else if (policies.some((id) => !state.policies.find((p) => p.uuid === id))) errors.format_policies = ["Unknown format policy."];
  const allocations = Array.isArray(body?.allocations) ? body.allocations.map(String) : [];
  if (allocations.some((id) => !state.employees.find((e) => e.uuid === id))) errors.allocations = ["Unknown employee."];
  const from = String(body?.from_date ?? "");
  const to = String(body?.to_date ?? "");
  if (!DATE.test(from)) errors.from_date = ["Enter a valid date."];
  if (!DATE.test(to)) errors.to_date = ["Enter a valid date."];
  if (DATE.test(from) && DATE.test(to) && !(from < to)) errors.non_field_errors = ["From date must be before to date."];
  if (Object.keys(errors).length) refuse(400, errors);
  return {
    ...named(body, existing),
    format_policies: policies,
    allocations,
    from_date: from,
    to_date: to,
    can_override_system: !!body.can_override_system,
  };
}

function windowOut(w, state) {
  return {
    ...w,
    format_policies: w.format_policies.map((id) => ({ format_policy: policyOut(state.policies.find((p) => p.uuid === id)) })),
    allocations: w.allocations.map((id) => ({ employee: state.employees.find((e) => e.uuid === id) })),
  };
}

function find(list, id, what) {
  const item = list.find((x) => x.uuid === id);
  if (!item) refuse(404, `${what} not found.`);
  return item;
}

// The scanning formats of a window: one per (window, policy).
export function syncFormats(state) {
  const keep = [];
  for (const w of state.windows) {
    for (const pid of w.format_policies) {
      const existing = state.formats.find((f) => f.window === w.uuid && f.policy === pid);
      keep.push(existing ?? { uuid: uuid(), window: w.uuid, policy: pid });
    }
  }
  state.formats = keep;
}

export function register(router) {
  const policyColumns = tableMeta([["name", "Name"], ["short_name", "Short name"], ["description", "Description", false], ["created_at", "Created"]]);
  router.add("GET", `${POLICY}list/`, () => ok(policyColumns));
  router.add("POST", `${POLICY}list/`, ({ state, body, query }) =>
    ok(runListQuery(state.policies.map(policyOut), body, query, { fields: ["uuid", "name", "short_name", "created_at"] })),
  );
  router.add("POST", `${POLICY}dropdown/`, ({ state, body, query }) =>
    ok(runListQuery(state.policies.map((p) => ({ uuid: p.uuid, label: p.name, short_name: p.short_name })), body, query, { fields: ["uuid", "label"], defaultLimit: 10 })),
  );
  router.add("GET", `${POLICY}{identifier}/`, ({ state, params }) => ok(policyOut(find(state.policies, params.identifier, "Format policy"))));
  router.add("POST", POLICY, ({ state, body }) => {
    const p = policyFrom(body, state, null);
    state.policies.push(p);
    return ok(policyOut(p), "Format policy created.");
  });
  router.add("PUT", `${POLICY}{identifier}/`, ({ state, params, body }) => {
    const existing = find(state.policies, params.identifier, "Format policy");
    Object.assign(existing, policyFrom(body, state, existing));
    return ok(policyOut(existing), "Format policy updated.");
  });
  router.add("GET", `${POLICY}{identifier}/blank_page/`, ({ state, params }) => {
    const p = find(state.policies, params.identifier, "Format policy");
    if (!p.blank_page) refuse(404, "This format policy has no blank page.");
    return raw(200, p.blank_page.bytes, p.blank_page.type);
  });

  const windowColumns = tableMeta([["name", "Name"], ["short_name", "Short name"], ["from_date", "From"], ["to_date", "To"]]);
  router.add("GET", `${WINDOW}list/`, () => ok(windowColumns));
  router.add("POST", `${WINDOW}list/`, ({ state, body, query }) =>
    ok(runListQuery(state.windows.map((w) => windowOut(w, state)), body, query, { fields: ["uuid", "name", "short_name", "from_date", "to_date"] })),
  );
  router.add("GET", `${WINDOW}{identifier}/`, ({ state, params }) => ok(windowOut(find(state.windows, params.identifier, "Scanning window"), state)));
  router.add("POST", WINDOW, ({ state, body }) => {
    const w = windowFrom(body, state, null);
    state.windows.push(w);
    syncFormats(state);
    return ok(windowOut(w, state), "Scanning window created.");
  });
  router.add("PUT", `${WINDOW}{identifier}/`, ({ state, params, body }) => {
    const existing = find(state.windows, params.identifier, "Scanning window");
    Object.assign(existing, windowFrom(body, state, existing));
    syncFormats(state);
    return ok(windowOut(existing, state), "Scanning window updated.");
  });

  router.add("POST", "/v1/hr/employee/dropdown/", ({ state, body, query }) =>
    ok(
      runListQuery(
        state.employees.map(({ uuid: id, label, code, display_designation, user_profile_image }) => ({ uuid: id, label, code, display_designation, user_profile_image })),
        body,
        query,
        { fields: ["uuid", "label", "code", "display_designation"], defaultLimit: 10 },
      ),
    ),
  );

  // The exam sessions the signed-in user may scan: formats of windows open today that allocate them.
  router.add("GET", "/v1/digital_evaluation/answer_sheet_scanning/format/list/", ({ state, session }) => {
    const today = new Date(state.clock.now()).toISOString().slice(0, 10);
    const me = state.employees.find((e) => e.user === session.user.uuid);
    return ok(
      state.formats
        .map((f) => ({ f, w: state.windows.find((w) => w.uuid === f.window), p: state.policies.find((p) => p.uuid === f.policy) }))
        .filter(({ w, p }) => w && p && w.from_date <= today && today <= w.to_date && (!w.allocations.length || (me && w.allocations.includes(me.uuid))))
        .map(({ f, w, p }) => ({
          uuid: f.uuid,
          format_policy: { uuid: p.uuid, name: p.name, short_name: p.short_name, template: p.template, aggregation_field: p.aggregation_field },
          scanning_window: { uuid: w.uuid, name: w.name, short_name: w.short_name },
        })),
    );
  });
}
