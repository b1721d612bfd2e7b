// Demo data: an examiner who may scan, a format policy whose template and blank page were made by
// the project's sheet painter (build/standin/demo, written by ostrel-demo-sheets), and a scanning
// window open from yesterday for a month.
import fs from "node:fs";
import path from "node:path";
import { syncFormats } from "../handlers/records.mjs";

export function seedDemo(state, demoDir) {
  const user = state.users[0];
  const day = 86400000;
  const iso = (t) => new Date(t).toISOString().slice(0, 10);
  state.employees.push(
    { uuid: "e0a1b2c3-0000-4000-8000-000000000001", user: user.uuid, label: user.display_name, code: "EMP-001", display_designation: "Examination cell", user_profile_image: null },
    { uuid: "e0a1b2c3-0000-4000-8000-000000000002", user: null, label: "Second Examiner", code: "EMP-002", display_designation: "Examination cell", user_profile_image: null },
  );
  const templateFile = path.join(demoDir, "template.json");
  const blankFile = path.join(demoDir, "blank.png");
  const template = fs.existsSync(templateFile) ? JSON.parse(fs.readFileSync(templateFile, "utf8")) : null;
  const policy = {
    uuid: "a5f0c1d2-0000-4000-8000-000000000001",
    name: "Demo answer sheet",
    short_name: "DEMO-A4",
    description: "Six digit-grid fields on an A4 page, printed by the sheet painter.",
    aggregation_field: template?.fields?.find((f) => f.system_label === "question_paper_id")?.id ?? null,
    template,
    blank_page: fs.existsSync(blankFile) ? { upload: null, bytes: fs.readFileSync(blankFile), type: "image/png" } : null,
    created_at: new Date(state.clock.now()).toISOString(),
  };
  state.policies.push(policy);
  const now = state.clock.now();
  state.windows.push({
    uuid: "b7e2d3f4-0000-4000-8000-000000000001",
    name: "Demo examination week",
    short_name: "DEMO-WEEK",
    description: "Open for the demo examiner.",
    format_policies: [policy.uuid],
    allocations: [state.employees[0].uuid],
    from_date: iso(now - day),
    to_date: iso(now + 30 * day),
    can_override_system: false,
  });
  syncFormats(state);
  state.notifications.push({
    uuid: "c1d2e3f4-0000-4000-8000-000000000001",
    user: user.uuid,
    is_read: false,
    notification_title: "Scanning window open",
    notification_body: "Demo examination week is open for scanning.",
    notification_image: null,
    created_at: new Date(now).toISOString(),
  });
}
