import { describe, expect, it } from "vitest";
import { contentDisposition, uploadAddressAllowed } from "./storage";

describe("storage uploads", () => {
  it.each([
    ["MID-A1-blank.png", `inline; filename="MID-A1-blank.png"; filename*=UTF-8''MID-A1-blank.png`],
    ["MID-Ä1-blank.png", `inline; filename="MID-_1-blank.png"; filename*=UTF-8''MID-%C3%841-blank.png`],
    ['a"b\\c (1)*.png', `inline; filename="a_b_c (1)*.png"; filename*=UTF-8''a%22b%5Cc%20%281%29%2A.png`],
  ])("names %s", (name, header) => {
    expect(contentDisposition(name)).toBe(header);
  });

  it.each([
    ["https://files.example/x", true],
    ["http://127.0.0.1:9000/x", true],
    ["http://files.example/x", false],
    ["file:///etc/passwd", false],
    ["not a url", false],
  ])("sends bytes to %s: %s", (url, allowed) => {
    expect(uploadAddressAllowed(url)).toBe(allowed);
  });
});
