import { describe, expect, it } from "vitest";
import { expandHome, toHomeForm } from "./homeFolder";

describe("home-relative folders", () => {
  it.each([
    ["/home/ana", "/home/ana", "~"],
    ["/home/ana/scans/in", "/home/ana/", "~/scans/in"],
    ["C:\\Users\\ana\\scans", "C:\\Users\\ana", "~/scans"],
    ["/home/anabel/x", "/home/ana", "/home/anabel/x"],
    ["/mnt/share\\in", "/home/ana", "/mnt/share/in"],
  ])("%s under home %s is stored as %s", (path, home, stored) => {
    expect(toHomeForm(path, home)).toBe(stored);
  });

  it.each([
    ["~", "/home/ana/", "/home/ana"],
    ["~/scans/in", "/home/ana", "/home/ana/scans/in"],
    ["/srv/in", "/home/ana", "/srv/in"],
    ["/srv/~in", "/home/ana", "/srv/~in"],
  ])("%s expands to %s's %s", (stored, home, path) => {
    expect(expandHome(stored, home)).toBe(path);
  });
});
