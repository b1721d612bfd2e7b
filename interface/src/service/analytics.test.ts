import { describe, expect, it } from "vitest";
import { track, useClient, type AnalyticsClient } from "./analytics";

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
});
