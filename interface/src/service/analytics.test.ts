import { describe, expect, it } from "vitest";
import { track, useClient, type AnalyticsClient } from "./analytics";
import { analytics } from "./settings";

describe("analytics adapter", () => {
  it("knows users by uuid only and resets on sign-out", () => {
    const seen: unknown[][] = [];
    const client: AnalyticsClient = {
      capture: (e, p) => seen.push(["capture", e, p]),
      identify: (id, p) => seen.push(["identify", id, p]),
      reset: () => seen.push(["reset"]),
      register: () => {},
      startSessionRecording: () => {},
      stopSessionRecording: () => {},
    };
    useClient(client);
    track.signedIn({ uuid: "u-1", username: "demo@brevana.test" }, "email_otp");
    track.signedOut();
    expect(seen).toEqual([
      ["identify", "u-1", undefined],
      ["capture", "user_logged_in", { method: "email_otp", platform: "desktop" }],
      ["capture", "user_logged_out", undefined],
      ["reset"],
    ]);
    expect(JSON.stringify(seen)).not.toContain("demo@");
  });

  it("has a project token of the vendor's form by default: a three-letter prefix, an underscore and 44 letters and digits", () => {
    expect(analytics.token).toMatch(/^[a-z]{3}_[A-Za-z0-9]{44}$/);
  });
});
