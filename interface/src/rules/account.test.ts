import { describe, expect, it } from "vitest";
import { badgeCount, confirmDeviceLine, formatChoiceLabel, hasNextPage, isPhone, notificationCountText, passwordError, refusalText, sessionTitle, swipeAction, DATE_FORMATS, TIME_FORMATS } from "./account";

describe("new password", () => {
  it.each([
    ["Abc1!", "Password must be at least 8 characters."],
    ["abcdefg!", "Password must contain at least 1 uppercase letter."],
    ["Abcdefg!", "Password must contain at least 1 number."],
    ["Abcdefg1", "Password must contain at least 1 special character."],
    ["Abcdefé1", null],
    ["Abcd efg1", null],
  ])("%j -> %j", (pw, error) => {
    expect(passwordError(pw)).toBe(error);
  });
});

describe("account texts", () => {
  it("names sessions and devices", () => {
    expect(isPhone("iPadOS 17")).toBe(true);
    expect(isPhone("Windows Phone")).toBe(true);
    expect(isPhone("Linux")).toBe(false);
    expect(sessionTitle({ uuid: "s", user_agent: "x", device_browser: "Chrome", device_os: "Android" })).toBe("Chrome on Android");
    expect(sessionTitle({ uuid: "s", user_agent: "", device_browser: "Chrome", device_os: "Android" })).toBe("Unknown device");
    expect(confirmDeviceLine({})).toBe("Unknown browser on unknown OS · unknown IP");
    expect(refusalText({ error: ["Code", "expired."] }, "Invalid or expired code.")).toBe("Code expired.");
    expect(refusalText({ error: { code: "bad" } }, "Invalid or expired code.")).toBe("Invalid or expired code.");
  });

  it("counts notifications", () => {
    expect(badgeCount(120)).toBe("99+");
    expect(badgeCount(99)).toBe("99");
    expect(notificationCountText(120)).toBe("120 notifications");
    expect(notificationCountText(1)).toBe("1 notification");
    expect(notificationCountText(0)).toBe("Stay updated with your latest activity");
    expect(hasNextPage(2, 9)).toBe(true);
    expect(hasNextPage(3, 9)).toBe(false);
    expect([swipeAction(61), swipeAction(-61), swipeAction(60)]).toEqual(["read", "delete", null]);
  });

  it("shows each format with the load time in its pattern", () => {
    const at = new Date(2026, 2, 2, 14, 5, 9);
    const label = (list: typeof DATE_FORMATS, name: string) => formatChoiceLabel(list.find((c) => c.label === name)!, at);
    expect(label(DATE_FORMATS, "DD/MM/YYYY")).toBe("DD/MM/YYYY (02/03/2026)");
    expect(label(DATE_FORMATS, "Month DD, YYYY")).toBe("Month DD, YYYY (March 02, 2026)");
    expect(label(DATE_FORMATS, "DD Mon YYYY")).toBe("DD Mon YYYY (02 Mar 2026)");
    expect(label(TIME_FORMATS, "12 Hour with seconds")).toBe("12 Hour with seconds (02:05:09 PM)");
  });
});
