import "@/ui/testing/dom";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { App } from "antd";
import { beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("@/screens/review/pdfDocument", () => ({ openPdf: () => new Promise(() => {}), drawPage: async () => {} }));
vi.mock("sonner", () => ({ toast: { success() {}, error() {}, dismiss() {}, loading: () => "t" } }));

import { setBridge } from "@/native";
import { configureClient } from "@/service";
import { Observable } from "@/engine/observable";
import type { EngineState, ScanEngine } from "@/engine/scanEngine";
import { copy, TEMPLATE } from "@/rules/testing/copies";
import { DuplicateView } from "./DuplicateView";
import { EngineContext } from "./useEngine";
import { render } from "@/ui/testing/render";

const held = copy({ itemName: "s1", fileName: "scan_0004.pdf", status: "review", folder: "pending", duplicateCount: 1 });
const match = (uuid: string) => ({ uuid, full_copy_name: `${uuid}.pdf`, created_at: new Date(Date.now() - 7200e3).toISOString() });

let rows: ReturnType<typeof match>[];
let sent: { method: string; url: string }[];

function fakeEngine(online = true) {
  const state = new Observable({ storedCopies: [held], copiesLoaded: true, template: TEMPLATE, formatUuid: "F1", online, uploadProgress: new Map() } as unknown as EngineState);
  const leave = async () => state.set({ storedCopies: [{ ...held, status: "queued", folder: "queue" }] });
  return { state, acceptCopy: vi.fn(leave), rejectCopy: vi.fn(leave), updateCopyValues: vi.fn(async () => {}) };
}

function show(engine: ReturnType<typeof fakeEngine>) {
  const onClose = vi.fn();
  render(
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { retry: false } } })}>
      <App>
        <EngineContext.Provider value={engine as unknown as ScanEngine}>
          <DuplicateView itemName="s1" onClose={onClose} />
        </EngineContext.Provider>
      </App>
    </QueryClientProvider>,
  );
  return onClose;
}

beforeEach(() => {
  rows = [];
  sent = [];
  setBridge({ invoke: async () => "", listen: async () => () => {}, channel: () => ({ id: 1, close() {} }) });
  configureClient({
    baseUrl: "https://svc",
    transport: async (url, init) => {
      sent.push({ method: String(init.method), url });
      if (init.method === "DELETE") rows = rows.filter((r) => !url.includes(r.uuid));
      const data = init.method === "POST" ? { rows } : null;
      return new Response(JSON.stringify({ data, message: "" }), { headers: { "content-type": "application/json" } });
    },
  });
});

describe("duplicate comparison", () => {
  it("accepts by itself once when no uploaded copy has the values any more, then closes", async () => {
    const engine = fakeEngine();
    const onClose = show(engine);
    await waitFor(() => expect(onClose).toHaveBeenCalledTimes(1));
    expect(engine.acceptCopy).toHaveBeenCalledTimes(1);
    expect(engine.acceptCopy).toHaveBeenCalledWith(held);
  });

  it("with a match: the banner names it; removing the only match accepts the scan in its place", async () => {
    rows = [match("u1")];
    const engine = fakeEngine();
    const onClose = show(engine);
    await screen.findByText("Same IDs as a copy uploaded 2 hours ago. Nothing was sent yet.");
    expect(engine.acceptCopy).not.toHaveBeenCalled();
    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Remove" })));
    await screen.findByText("u1.pdf is taken out of evaluation, and this scan moves to the Upload queue in its place.");
    await act(async () => fireEvent.click(screen.getAllByRole("button", { name: "Remove" }).at(-1)!));
    await waitFor(() => expect(onClose).toHaveBeenCalled());
    expect(sent.filter((s) => s.method === "DELETE").map((s) => s.url)).toEqual(["https://svc/v1/digital_evaluation/scanned_answer_sheet/u1/"]);
    expect(engine.acceptCopy).toHaveBeenCalledTimes(1);
  });

  it("three uploaded copies counted on the copy with one row returned: the plural banner", async () => {
    rows = [match("u1")];
    const engine = fakeEngine();
    engine.state.set({ storedCopies: [{ ...held, duplicateCount: 3 }] });
    show(engine);
    await screen.findByText("3 uploaded copies share these IDs. Compare them with this scan before deciding; nothing was sent yet.");
  });

  it("offline: no lookup, the offline text, and every decision still open", async () => {
    const engine = fakeEngine(false);
    show(engine);
    await screen.findByText("Can't reach Brevana, so the uploaded copy can't be shown. You can still decide.");
    for (const name of ["Discard", "Edit IDs", "Accept"]) expect(screen.getByRole("button", { name })).toBeEnabled();
    // The person's date formats are read from their settings; nothing else goes out.
    expect(sent.filter((s) => !s.url.endsWith("/v1/core/user/settings/"))).toEqual([]);
    expect(engine.acceptCopy).not.toHaveBeenCalled();
  });
});
