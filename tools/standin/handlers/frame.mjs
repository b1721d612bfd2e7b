// What the signed-in frame asks for: panels of a module, help manuals, notifications, the user's
// settings and password.
import { ok, refuse } from "../lib/reply.mjs";

const DEFAULT_SETTINGS = {
  date_format: "%d %b %Y",
  time_format: "%I:%M %p",
  datetime_format: "%d %b %Y %I:%M %p",
  allow_email_communication: true,
  allow_push_notification_communication: true,
  allow_whatsapp_communication: false,
};

// The service writes some routes with a trailing "/" and some without; the demo tree has both.
export const PANELS = [
  {
    uuid: "p-de",
    label: "Digital Evaluation",
    sub_label: "Answer-sheet scanning",
    icon: "scan",
    route: "assessment/digital-evaluation",
    layout: "tabbed",
    actions: [],
    children: [
      { uuid: "p-scan", label: "Scanning", sub_label: "Scan answer sheets", icon: "scan", route: "assessment/digital-evaluation/answer-sheet-scanning", layout: null, actions: [1], children: [] },
      { uuid: "p-window", label: "Scanning windows", sub_label: "Who scans what, when", icon: "calendar", route: "assessment/digital-evaluation/answer-sheet-scanning-window/", layout: null, actions: [1, 2, 3], children: [] },
      { uuid: "p-policy", label: "Format policies", sub_label: "Templates and masking", icon: "file", route: "assessment/digital-evaluation/answer-sheet-format-policy", layout: null, actions: [1, 2, 3], children: [] },
    ],
  },
];

export function register(router) {
  router.add("GET", "/v1/core/modules/{uid}/panels/", ({ session, params }) => {
    if (!session.user.modules.some((m) => m.uuid === params.uid)) refuse(404, "Module not found.");
    return ok(PANELS);
  });
  router.add("POST", "/v1/core/module_manual/by_panel/", ({ state, body }) => ok(state.manuals?.[body?.panel] ?? []));

  router.add("POST", "/v1/core/push_notifications/list/", ({ state, session, query }) => {
    const mine = state.notifications.filter((n) => n.user === session.user.uuid);
    const page = Math.max(1, Number(query.get("page") ?? 1) || 1);
    const limit = Math.max(1, Number(query.get("limit") ?? 4) || 4);
    return ok({ rows: mine.slice((page - 1) * limit, page * limit).map(({ user: _u, ...n }) => n), count: mine.length });
  });
  const touch = (state, session, id, change) => {
    const mine = state.notifications.filter((n) => n.user === session.user.uuid);
    const hits = id === "all" ? mine : mine.filter((n) => n.uuid === id);
    if (!hits.length && id !== "all") refuse(404, "Notification not found.");
    change(hits);
  };
  router.add("PUT", "/v1/core/push_notifications/{identifier}/", ({ state, session, params }) => {
    touch(state, session, params.identifier, (hits) => hits.forEach((n) => (n.is_read = true)));
    return ok(null, "");
  });
  router.add("DELETE", "/v1/core/push_notifications/{identifier}/", ({ state, session, params }) => {
    touch(state, session, params.identifier, (hits) => (state.notifications = state.notifications.filter((n) => !hits.includes(n))));
    return ok(null, "");
  });

  router.add("GET", "/v1/core/user/settings/", ({ state, session }) => ok(state.settings.get(session.user.uuid) ?? DEFAULT_SETTINGS));
  router.add("PUT", "/v1/core/user/settings/", ({ state, session, body }) => {
    const next = { ...(state.settings.get(session.user.uuid) ?? DEFAULT_SETTINGS) };
    for (const key of Object.keys(DEFAULT_SETTINGS)) if (body && key in body) next[key] = body[key];
    state.settings.set(session.user.uuid, next);
    return ok(next, "Settings saved.");
  });

  router.add("POST", "/v1/core/change_password/", ({ session, body }) => {
    const user = session.user;
    const errors = {};
    if ((user.password ?? "") !== String(body?.old_password ?? "")) errors.old_password = ["Current password is not correct."];
    if (!body?.new_password) errors.new_password = ["This field is required."];
    if (body?.new_password !== body?.confirm_new_password) errors.confirm_new_password = ["Passwords do not match."];
    if (Object.keys(errors).length) refuse(400, errors);
    user.password = body.new_password;
    return ok(null, "Password changed.");
  });
}
