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

  it("draws a copy's page once when the copy moves to another bucket, and again only if the old file was gone", async () => {
    const asked: string[] = [];
    const previews = new PagePreviews(async (p) => {
      asked.push(p);
      if (p.includes("/gone/")) throw "no such file";
      return `png-${p.split("/")[2]}`;
    });
    const queued = "/out/queue/W/F/a_2026/a_2026.pdf";
    expect(await previews.get(queued)).toBe("data:image/png;base64,png-queue");
    expect(await previews.get("/out/completed/W/F/a_2026/a_2026.pdf")).toBe("data:image/png;base64,png-queue");
    expect(await previews.get("/out/completed/W/F/b_2026/b_2026.pdf")).toBe("data:image/png;base64,png-completed");
    const lost = previews.get("/out/gone/W/F/c_2026/c_2026.pdf");
    expect(await previews.get("/out/completed/W/F/c_2026/c_2026.pdf")).toBe("data:image/png;base64,png-completed");
    await expect(lost).rejects.toBe("no such file");
    expect(asked).toEqual([queued, "/out/completed/W/F/b_2026/b_2026.pdf", "/out/gone/W/F/c_2026/c_2026.pdf", "/out/completed/W/F/c_2026/c_2026.pdf"]);
  });
});
