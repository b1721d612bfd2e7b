import { afterEach, describe, expect, it, vi } from "vitest";
import { buildPanelMap, currentPanel, environmentBadge, helpLabel, internalPath, linkHighlighted, menuEntries, paletteEntries, paletteSearch, startHelpNudge, type HelpNudge, type Panel } from "./panels";

const p = (uuid: string, route: string | null, extra: Partial<Panel> = {}): Panel => ({ uuid, label: uuid, route, ...extra });
const tree: Panel[] = [
  p("dash", "dashboard"),
  p("de", "assessment/de", {
    layout: "tabbed",
    children: [p("scan", "assessment/de/scan", { label: "Scanning", sub_label: "Scan answer sheets" }), p("window", "assessment/de/window"), p("policy", "assessment/de/policy")],
  }),
  p("empty-tabs", "x", { layout: "tabbed", children: [] }),
  p("reports", null, { children: [p("daily", "reports/daily"), p("noroute", null)] }),
];

describe("panels", () => {
  it("maps every panel by route with its parent and tabbed flag", () => {
    const map = buildPanelMap(tree);
    expect(map["/assessment/de/scan"]?.parent?.uuid).toBe("de");
    expect(map["/assessment/de/scan"]?.isTabbedLayout).toBe(true);
    expect(map["/reports/daily"]?.isTabbedLayout).toBe(false);
    expect(currentPanel(map, "/assessment/de/scan/")?.uuid).toBe("scan");
    expect(currentPanel(map, "/assessment/de/scan/more")).toBeNull();
  });

  it.each([
    ["route with a trailing slash, address without", "assessment/de/scan/", "/assessment/de/scan"],
    ["route with a trailing slash, address with", "assessment/de/scan/", "/assessment/de/scan/"],
    ["route without, address with", "assessment/de/scan", "/assessment/de/scan/"],
    ["the root", "/", "/"],
  ])("finds the current panel: %s", (_case, route, address) => {
    const map = buildPanelMap([p("de", "assessment/de", { layout: "tabbed", children: [p("scan", route)] })]);
    expect(currentPanel(map, address)?.uuid).toBe("scan");
  });

  it("builds the menu: tabbed groups as one link, plain groups fold, route-less links go to /global", () => {
    const menu = menuEntries(tree);
    expect(menu.map((e) => (e.kind === "link" ? e.to : `group:${e.children.length}`))).toEqual(["/dashboard", "/assessment/de/scan", "group:2"]);
    const group = menu[2]!;
    expect(group.kind === "group" && group.children[1]).toMatchObject({ kind: "link", to: "/global" });
  });

  it.each([
    ["/dashboard", "/dashboard", true],
    ["/dashboard", "/dashboard/sub", false],
    ["/assessment/de/scan", "/assessment/de/scan/", true],
    ["/assessment/de/scan", "/assessment/de/scanning", true],
    ["/assessment/de/scan", "/assessment/de", false],
  ])("link %s at %s highlighted: %s", (to, at, lit) => {
    expect(linkHighlighted(to, at)).toBe(lit);
  });

  it("orders the palette depth first, parents after children, tabbed groups omitted", () => {
    expect(paletteEntries(tree).map((x) => x.uuid)).toEqual(["dash", "scan", "window", "policy", "daily"]);
  });

  it("searches the palette: empty gives four, a sub-label finds its panel", () => {
    const entries = paletteEntries(tree);
    expect(paletteSearch(entries, "  ")).toHaveLength(4);
    expect(paletteSearch(entries, "answer sheets")[0]?.uuid).toBe("scan");
    expect(paletteSearch(entries, "SCANNING")[0]?.uuid).toBe("scan");
  });

  it.each([
    ["assessment//de", "/assessment/de"],
    ["/x", "/x"],
    ["javascript:alert(1)", null],
    ["https://evil.test/", null],
    [null, null],
  ])("route %j -> %j", (route, path) => {
    expect(internalPath(route)).toBe(path);
  });

  it("labels the environment and the help button", () => {
    expect(environmentBadge("https://localhost:8000")?.text).toBe("Local Server");
    expect(environmentBadge("https://api.staging.brevana.app")?.text).toBe("Staging Server");
    expect(environmentBadge("https://api.brevana.app")).toBeNull();
    expect(helpLabel([{ uuid: "m", file: { file_name: "intro.MP4" } }])).toBe("Video guide");
    expect(helpLabel([{ uuid: "m", file: { file_name: "guide.pdf" } }, { uuid: "n", file: null }])).toBe("User manual");
  });
});

describe("help nudge", () => {
  afterEach(() => vi.useRealTimers());

  it("highlights at once, shows its label at 800 ms, ends at 3300 ms; a press before then stops it", async () => {
    vi.useFakeTimers();
    let shown: HelpNudge = "idle";
    startHelpNudge((n) => (shown = n));
    const at = async (ms: number) => (await vi.advanceTimersByTimeAsync(ms), shown);
    expect([await at(0), await at(799), await at(1), await at(2499), await at(1)]).toEqual(["highlight", "highlight", "expanded", "expanded", "idle"]);

    shown = "idle";
    const stop = startHelpNudge((n) => (shown = n));
    await vi.advanceTimersByTimeAsync(500);
    stop();
    shown = "idle";
    await vi.advanceTimersByTimeAsync(5000);
    expect(shown).toBe("idle");
  });
});
