import "@/ui/testing/dom";
import { QueryClient, QueryClientProvider } from "@tanstack/react-query";
import { act, cleanup, fireEvent, screen, waitFor, within } from "@testing-library/react";
import { App, ConfigProvider } from "antd";
import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import { setBridge } from "@/native";
import { storedTemplate } from "@/rules/testing/templates";
import type { PolicyTemplate } from "@/service/records";
import { TemplateDesigner } from "./TemplateDesigner";
import { render } from "@/ui/testing/render";

const STORED = storedTemplate();

// The preview of "half.pdf" is an image of half the stored size, "page.pdf" a 300 dpi page; jsdom
// decodes no images, so the image's size rides in its text.
const PREVIEWS: Record<string, string> = { "/scans/half.pdf": "500x700", "/scans/page.pdf": "2480x3508" };
let chosen: string;
class SizedImage {
  onload: (() => void) | null = null;
  naturalWidth = 0;
  naturalHeight = 0;
  set src(url: string) {
    const [w, h] = url.slice(url.indexOf(",") + 1).split("x").map(Number);
    this.naturalWidth = w!;
    this.naturalHeight = h!;
    queueMicrotask(() => this.onload?.());
  }
}

function show(initial: PolicyTemplate | null) {
  const host = { onChange: vi.fn(), onBlankPageChange: vi.fn(), onSave: vi.fn() };
  render(
    // No cache clean-up timers left behind once the test is over.
    <QueryClientProvider client={new QueryClient({ defaultOptions: { queries: { gcTime: Infinity } } })}>
      {/* No animations: nothing of a closing question is left to run after the test. */}
      <ConfigProvider theme={{ token: { motion: false } }}>
        <App>
          <TemplateDesigner initial={initial} {...host} />
        </App>
      </ConfigProvider>
    </QueryClientProvider>,
  );
  return host;
}

// Buttons are found by their text: a role query walks the whole widget tree, slow on a busy machine.
const button = (text: string | RegExp) => screen.getByText(text).closest("button")!;
const save = () => button("Save");

beforeEach(() => {
  chosen = "/scans/half.pdf";
  vi.stubGlobal("Image", SizedImage);
  vi.spyOn(HTMLCanvasElement.prototype, "getContext").mockReturnValue(null);
  setBridge({
    invoke: async (cmd, args) => (cmd === "dialog.open" ? chosen : cmd === "get_page_preview" ? PREVIEWS[String((args as { pdfPath: string }).pdfPath)] : null),
    listen: async () => () => {},
    channel: () => ({ id: 1, close() {} }),
  });
});

afterEach(() => {
  cleanup();
  setBridge(null);
  vi.unstubAllGlobals();
  vi.restoreAllMocks();
});

// Each test draws the whole designer several times over; beside a full suite on a busy machine
// that takes far longer than the usual limits. A wait ends as soon as what it waits for is there.
const WAIT = { timeout: 30000 };

describe("the template designer", { timeout: 90000 }, () => {
  it("says why Save is greyed before anything is designed", () => {
    show(null);
    expect(save()).toBeDisabled();
    const problems = screen.getByTestId("designer-problems");
    for (const reason of ["Load a reference scan.", "Add at least 3 fiducials.", "Add a bubble grid."]) expect(within(problems).getByText(reason)).toBeVisible();
  });

  it("edits and saves a stored template without a scan", async () => {
    const host = show(STORED);
    expect(host.onChange).toHaveBeenNthCalledWith(1, STORED);
    expect(screen.getByTestId("designer-status")).toHaveTextContent("No scan loaded · page 1000×1400 px");
    fireEvent.change(within(screen.getByTestId("fiducial-1")).getByLabelText("Name"), { target: { value: "top-left" } });
    await waitFor(() => expect(host.onChange).toHaveBeenLastCalledWith({ ...STORED, fiducials: [{ ...STORED.fiducials[0], id: "top-left" }, ...STORED.fiducials.slice(1)] }), WAIT);
    fireEvent.click(save());
    expect(host.onSave).toHaveBeenCalledTimes(1);
  });

  it("asks to rescale for a smaller scan of the sheet, and keeps the question above the scan once put off", async () => {
    const host = show(STORED);
    await act(async () => fireEvent.click(button("Select Scan PDF")));
    fireEvent.click((await screen.findByText("Keep as drawn", {}, WAIT)).closest("button")!);
    const notice = screen.getByTestId("designer-message");
    expect(notice).toHaveTextContent("This scan is 500×700 px, but the template was drawn on a scan of 1000×1400 px.");
    expect(screen.getAllByText(/This scan is 500×700 px, but/)).toHaveLength(1);
    // Where the person is looking: above the scan, not at the foot of the side column.
    expect(notice.compareDocumentPosition(screen.getByTestId("designer-canvas")) & Node.DOCUMENT_POSITION_FOLLOWING).toBeTruthy();
    expect(save()).toBeDisabled();
    fireEvent.click(within(notice).getByText("Rescale").closest("button")!);
    await waitFor(() => expect(save()).toBeEnabled(), WAIT);
    expect(host.onChange).toHaveBeenLastCalledWith(expect.objectContaining({ page_width: 500, page_height: 700, fiducials: expect.arrayContaining([{ id: "tr", x: 475, y: 30, error_zone: 20 }]) }));
    expect(host.onBlankPageChange).toHaveBeenLastCalledWith("500x700");
  });

  it("shows a scan wider than its space whole, and fits it again when asked", async () => {
    chosen = "/scans/page.pdf";
    vi.spyOn(HTMLElement.prototype, "clientWidth", "get").mockReturnValue(800);
    show(null);
    await act(async () => fireEvent.click(button("Select Scan PDF")));
    const designer = within(screen.getByTestId("template-designer"));
    await designer.findByText("32%", {}, WAIT);
    fireEvent.click(screen.getByLabelText("Zoom in"));
    expect(designer.getByText("42%")).toBeVisible();
    fireEvent.click(button("Fit Width"));
    expect(designer.getByText("32%")).toBeVisible();
  });
});
