import { describe, expect, it } from "vitest";
import { captchaFrameAddress, readCaptchaFrameMessage } from "./captchaFrame";

const tag = "ostrel-captcha";

describe("messages from the captcha frame", () => {
  it.each([
    ["a token", "null", { tag, event: "token", token: "0.aB-_9:x+/=" }, { kind: "token", token: "0.aB-_9:x+/=" }],
    ["an expiry", "null", { tag, event: "expired" }, { kind: "expired" }],
    ["a failure", "null", { tag, event: "error" }, { kind: "error" }],
    ["a time-out", "null", { tag, event: "timeout" }, { kind: "timeout" }],
    ["a height, capped", "null", { tag, event: "height", height: 9000 }, { kind: "height", height: 400 }],
    ["the application's own origin", "app://localhost", { tag, event: "token", token: "abc" }, null],
    ["another site", "https://captcha.example", { tag, event: "token", token: "abc" }, null],
    ["no tag", "null", { event: "token", token: "abc" }, null],
    ["a token that is not text", "null", { tag, event: "token", token: ["abc"] }, null],
    ["an empty token", "null", { tag, event: "token", token: "" }, null],
    ["a token with markup", "null", { tag, event: "token", token: "<img src=x>" }, null],
    ["a huge token", "null", { tag, event: "token", token: "a".repeat(4097) }, null],
    ["a command", "null", { tag, event: "invoke", cmd: "read_file_base64" }, null],
    ["a height that is not a number", "null", { tag, event: "height", height: "10" }, null],
    ["text", "null", "token", null],
  ])("%s", (_name, origin, data, expected) => {
    expect(readCaptchaFrameMessage(origin, data)).toEqual(expected);
  });

  it("gives the frame its script and site key in the address", () => {
    const address = captchaFrameAddress("https://captcha.example/api.js?x=1&y=2", "1x00000000000000000000AA");
    expect(address.startsWith("/captcha-frame.html#")).toBe(true);
    const params = new URLSearchParams(address.split("#")[1]);
    expect(params.get("script")).toBe("https://captcha.example/api.js?x=1&y=2");
    expect(params.get("sitekey")).toBe("1x00000000000000000000AA");
  });
});
