import { describe, expect, it } from "vitest";
import type { CurrentUser } from "@/service/records";
import { authDecision, dashboardTarget, indexTarget, notFoundState, offlinePageShown } from "./guards";

const user = (routes: string[]): CurrentUser => ({
  uuid: "u",
  username: "demo",
  has_pin: false,
  locked: false,
  modules: routes.map((base_route, i) => ({ uuid: `m${i}`, base_route, module_label: base_route, logo: null })),
});
const signedIn = (routes: string[]) => ({ isAuthenticated: true, data: user(routes) });
const signedOut = { isAuthenticated: false, data: null };

describe("route guards", () => {
  it.each([
    ["signed out", signedOut, "/home", { kind: "login" }],
    ["no modules: not found, no loop", signedIn([]), "/home", { kind: "not-found" }],
    ["home module stays", signedIn(["home", "assessment"]), "/home", { kind: "stay", to: undefined }],
    ["first module when none named", signedIn(["assessment"]), "/home", { kind: "redirect", to: "/assessment" }],
    ["named module stays", signedIn(["home", "assessment"]), "/assessment/digital-evaluation/x/", { kind: "stay", to: undefined }],
    ["an unusable base_route counts as none", signedIn(["", "a/b"]), "/home", { kind: "not-found" }],
    ["unusable ones are skipped", signedIn(["", "assessment"]), "/x", { kind: "redirect", to: "/assessment" }],
  ])("%s", (_name, auth, path, expected) => {
    const d = authDecision(auth, path);
    expect({ kind: d.kind, to: "to" in d ? d.to : undefined }).toEqual({ to: undefined, ...expected });
  });

  it("sends '/' home or to sign-in", () => {
    expect(indexTarget(signedIn(["home"]))).toBe("/home");
    expect(indexTarget(signedOut)).toBe("/login");
  });

  it.each([
    [signedOut, "signed-out", null],
    [signedIn([]), "no-modules", null],
    [signedIn(["assessment", "home"]), "with-modules", "/assessment"],
  ] as const)("not-found page state %#", (auth, state, dashboard) => {
    expect(notFoundState(auth)).toBe(state);
    expect(dashboardTarget(auth, null)).toBe(dashboard);
  });

  it.each([
    [true, "/assessment/digital-evaluation/answer-sheet-format-policy/", false],
    [false, "/assessment/digital-evaluation/answer-sheet-format-policy/", true],
    [false, "/assessment/digital-evaluation/answer-sheet-scanning/", false],
    [false, "/assessment/digital-evaluation/answer-sheet-scanning-window/", false],
    [false, "/login", true],
  ])("offline page (online %s, %s) -> %s", (online, path, shown) => {
    expect(offlinePageShown(online, path)).toBe(shown);
  });
});
