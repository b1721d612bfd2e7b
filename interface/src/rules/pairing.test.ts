import { describe, expect, it } from "vitest";
import { normalisePairingInput, pairingInputComplete, scannedPairingCode } from "./pairing";

describe("pairing codes", () => {
  it.each([
    ["abcd", "ABCD"],
    ["abcde", "ABCD-E"],
    ["ab-cd-ef", "ABCD-EF"],
    ["0O1IL", ""],
    ["a0b1c2dIeLfOg3h4j5", "ABC2-DEFG"],
    ["ABCD-EFGH", "ABCD-EFGH"],
    ["ABCD-EFGHJ", "ABCD-EFGH"],
  ])("typed %j shows %j", (typed, shown) => {
    expect(normalisePairingInput(typed)).toBe(shown);
  });

  it("enables Continue at eight kept characters", () => {
    expect(pairingInputComplete(normalisePairingInput("abcdefg"))).toBe(false);
    expect(pairingInputComplete(normalisePairingInput("abcdefgh"))).toBe(true);
  });

  it.each([
    ["ABCD-EFGH", "ABCD-EFGH"],
    [" abcd-efgh\n", "ABCD-EFGH"],
    ["ABCD-EFGL", null],
    ["ABC0-EFGH", null],
    ["https://x/?code=ABCD-EFGH", null],
    ["ABCDEFGH", null],
  ])("scanned %j -> %j", (text, code) => {
    expect(scannedPairingCode(text)).toBe(code);
  });

  it("accepts the same characters scanned and typed", () => {
    for (const ch of "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ") {
      const typed = normalisePairingInput(ch.repeat(8)) === `${ch.repeat(4)}-${ch.repeat(4)}`;
      expect(scannedPairingCode(`${ch.repeat(4)}-${ch.repeat(4)}`) !== null, ch).toBe(typed);
    }
  });
});
