import "@/ui/testing/dom";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, screen, waitFor } from "@testing-library/react";
import { App } from "antd";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/screens/review/pdfDocument", () => ({ openPdf: () => new Promise(() => {}), drawPage: async () => {} }));
vi.mock("sonner", () => ({ toast: { success() {}, error() {}, dismiss() {}, loading: () => "t" } }));
// Each feed row tells its copy's outcome once per drawing: the copies it was told for are the rows drawn.
const drawn = vi.hoisted(() => [] as string[]);
vi.mock("@/rules/review", async (importOriginal) => {
  const real = await importOriginal<typeof import("@/rules/review")>();
  return {
    ...real,
    copyStatusText: (...args: Parameters<typeof real.copyStatusText>) => {
      drawn.push(args[1].itemName);
      return real.copyStatusText(...args);
    },
  };
});

import { setBridge } from "@/native";
import { configureClient } from "@/service";
import { INITIAL, type EngineState } from "@/engine/engineState";
import { Observable } from "@/engine/observable";
import type { ScanEngine } from "@/engine/scanEngine";
import { IDLE_RUN } from "@/rules/consoleState";
import type { ExamSession } from "@/service/records";
import type { ScanCopy } from "@/rules/scanCopy";
import { copy, TEMPLATE } from "@/rules/testing/copies";
import { PIPELINE_VIEW_KEY } from "@/rules/viewPrefs";
import { Console } from "./Console";
import { ConsoleNavContext, type ConsoleNav } from "./nav";
import { EngineContext } from "./useEngine";
import { render } from "@/ui/testing/render";

const SESSION: ExamSession = { uuid: "fmt", format_policy: { uuid: "pol", name: "Maths", short_name: "M", template: TEMPLATE, aggregation_field: null }, scanning_window: { short_name: "W" } };
const ago = (ms: number) => new Date(Date.now() - ms).toISOString();
const pending = (stem: string, scannedAt: string) => copy({ itemName: stem, scannedAt, status: "review", folder: "pending", dir: `/out/pending/W/M/${stem}` });

function show(state: Partial<EngineState>) {
  const engine = { state: new Observable<EngineState>({ ...INITIAL, examSession: SESSION, template: TEMPLATE, formatUuid: "fmt", ...state }) };
  const nav: ConsoleNav = { view: "console", itemName: undefined, go: vi.fn() };
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <App>
        <EngineContext.Provider value={engine as unknown as ScanEngine}>
          <ConsoleNavContext.Provider value={nav}>
            <Console examSession={SESSION} online />
          </ConsoleNavContext.Provider>
        </EngineContext.Provider>
      </App>
    </QueryClientProvider>,
  );
  return engine.state;
}

const stageCount = (id: string) => document.querySelector(`[data-stage="${id}"] .stage-big`)?.textContent;
const freshRows = () => [...document.querySelectorAll("tr.fresh")].map((r) => r.getAttribute("data-stem"));

let asked: string[];

beforeEach(() => {
  asked = [];
  localStorage.setItem(PIPELINE_VIEW_KEY, "detailed");
  setBridge({ invoke: async () => "", listen: async () => () => {}, channel: () => ({ id: 1, close() {} }) });
  configureClient({
    baseUrl: "https://svc",
    transport: async (url) => {
      asked.push(url);
      const data = url.includes("/count/") ? { count: 5 } : { rows: [], count: 0 };
      return new Response(JSON.stringify({ data, message: "" }), { headers: { "content-type": "application/json" } });
    },
  });
});

afterEach(() => {
  cleanup();
  localStorage.clear();
});

describe("the pipeline strip beside the feed", () => {
  it("counts what the feed lists, shows a list at a count of 0, and keeps Your uploads on a second press", async () => {
    const session = { startedAt: Date.now() - 60_000, reads: [] };
    // One copy waiting for review is left from an earlier session; the feed lists this session's.
    const copies: ScanCopy[] = [pending("s1", ago(10_000)), pending("s2", ago(20_000)), pending("old", ago(3 * 86_400_000))];
    show({ storedCopies: copies, copiesLoaded: true, run: { ...IDLE_RUN, session } });
    expect(stageCount("review")).toBe("2");
    expect(screen.getByText("Review 2")).toBeInTheDocument();

    fireEvent.click(document.querySelector('[data-stage="rejected"]')!);
    expect(document.querySelector(".feed .pane-title")?.textContent).toBe("Uncategorized");
    expect(screen.getByText("Nothing here")).toBeInTheDocument();
    expect(stageCount("review")).toBe("3");
    expect(screen.getByText("Review 3")).toBeInTheDocument();

    fireEvent.click(document.querySelector('[data-stage="done"]')!);
    expect(await screen.findByTestId("group-table")).toBeInTheDocument();
    fireEvent.click(document.querySelector('[data-stage="done"]')!);
    expect(screen.getByTestId("group-table")).toBeInTheDocument();
  });
});

describe("the feed's new rows", () => {
  it("lights up only copies that came after the first list, whatever the filter shows", () => {
    const state = show({ storedCopies: [], copiesLoaded: false });
    const first = [pending("a", ago(5000)), copy({ itemName: "b", scannedAt: ago(6000) })];
    act(() => state.set({ storedCopies: first, copiesLoaded: true }));
    expect(document.querySelectorAll("tr[data-stem]").length).toBe(2);
    expect(freshRows()).toEqual([]);

    act(() => state.set({ storedCopies: [pending("c", ago(1000)), ...first] }));
    expect(freshRows()).toEqual(["c"]);
    fireEvent.click(screen.getByText("Review 2"));
    fireEvent.click(screen.getByText("All 3"));
    expect(freshRows()).toEqual(["c"]);
  });
});

describe("the offline banner", () => {
  it("asks the service again when Retry now is pressed", async () => {
    show({ online: false, storedCopies: [copy({ itemName: "h", status: "queued" })], copiesLoaded: true });
    const retry = screen.getByRole("button", { name: "Retry now" });
    expect(retry).toBeEnabled();
    fireEvent.click(retry);
    await waitFor(() => expect(asked).toContain("https://svc/"));
  });
});

describe("drawing the feed", () => {
  it("draws again only the row whose copy an upload report changed, and none for a listing of the same records", () => {
    const session = { startedAt: Date.now() - 60_000, reads: [] };
    const queued = Array.from({ length: 12 }, (_, i) => copy({ itemName: `q${i}`, scannedAt: ago(1000 + i), status: "queued", folder: "queue", dir: `/out/queue/W/M/q${i}` }));
    const state = show({ storedCopies: queued, copiesLoaded: true, run: { ...IDLE_RUN, session } });
    expect(document.querySelectorAll("tr[data-stem]").length).toBe(12);

    drawn.length = 0;
    act(() => state.set({ uploadProgress: new Map([["q3", { itemName: "q3", percent: 40, status: "uploading" }]]) }));
    expect(drawn).toEqual(["q3"]);
    expect(document.querySelector('tr[data-stem="q3"] [data-testid=status-pill]')?.textContent).toBe("Uploading");

    drawn.length = 0;
    act(() => state.set({ storedCopies: [...state.get().storedCopies] }));
    expect(drawn).toEqual([]);
  });
});
