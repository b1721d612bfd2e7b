import { describe, expect, it } from "vitest";
import { PagePreviews } from "./pagePreviews";

describe("page previews", () => {
  it("shares one native call per path, keeps the last 80 inserted and forgets failures", async () => {
    const asked: string[] = [];
    const previews = new PagePreviews(async (p) => {
      asked.push(p);
      if (p === "bad") throw "could not read";
      return `png-${p}`;
    });
    const [a, b] = [previews.get("p0"), previews.get("p0")];
    expect(a).toBe(b);
    expect(await a).toBe("data:image/png;base64,png-p0");
    for (let i = 1; i <= 80; i++) await previews.get(`p${i}`);
    expect(previews.size).toBe(80);
    await previews.get("p0");
    expect(asked.filter((p) => p === "p0")).toHaveLength(2);
    await expect(previews.get("bad")).rejects.toBe("could not read");
    await expect(previews.get("bad")).rejects.toBe("could not read");
    expect(asked.filter((p) => p === "bad")).toHaveLength(2);
  });
});
