import "@/ui/testing/dom";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { beforeAll, beforeEach, describe, expect, it, vi } from "vitest";

vi.mock("./pagePreviews", () => ({ pagePreviews: { get: () => Promise.resolve("data:image/png;base64,AA==") } }));
vi.mock("./pdfDocument", () => ({ openPdf: () => Promise.reject("no renderer in tests"), drawPage: vi.fn() }));

import { setBridge } from "@/native";
import type { BubbleResult, DecodeResult, FieldResult } from "@/native/scanning";
import { grid, policyTemplate } from "@/rules/testing/templates";
import type { ScanCopy } from "@/rules/scanCopy";
import { reviewCopy } from "@/rules/testing/copies";
import { IssuesView, type IssuesViewProps, type ReviewActions } from "./IssuesView";
import { render } from "@/ui/testing/render";

beforeAll(() => {
  setBridge({ invoke: async () => Promise.reject("no native side"), listen: async () => () => {}, channel: () => ({ id: 1, close() {} }) });
});

// The other pages cannot load here; their console line is not what these tests look at.
beforeEach(() => void vi.spyOn(console, "error").mockImplementation(() => {}));

const template = policyTemplate({ fiducials: [], fields: [grid({ id: "roll", columns: 3, system_label: "roll_number" })] });

const bubbles = (fills: number[], column: number): BubbleResult[] => fills.map((f, row) => ({ row, fill_ratio: f, x_px: 10 * column, y_px: 10 * row }));
const roll = (value: string, flagged: boolean): FieldResult => ({
  field_id: "roll",
  value,
  computed_value: value,
  confidence: 0.6,
  flagged,
  reader: "blankdiff",
  columns: [
    { column: 0, selected_row: 1, selected_label: "1", bubbles: bubbles([0.1, 0.9, 0.1], 0) },
    { column: 1, selected_row: null, selected_label: null, bubbles: bubbles([0.8, 0.1, 0.75], 1) },
    { column: 2, selected_row: 2, selected_label: "2", bubbles: bubbles([0.1, 0.1, 0.9], 2) },
  ],
});
const result = (value: string, flagged = true): DecodeResult => ({ alignment_confidence: 0.9, fiducials: [], fields: [roll(value, flagged)], blank_status: "used" });

const copy = (over: Partial<ScanCopy> = {}) => reviewCopy("s_1", result("1_2"), over);

function actions(over: Partial<ReviewActions> = {}): ReviewActions {
  return { acceptCopy: vi.fn(async () => {}), rereadCopy: vi.fn(async () => undefined), rejectCopy: vi.fn(async () => {}), retryUploads: vi.fn(), ...over };
}

function show(props: Partial<IssuesViewProps>) {
  const all: IssuesViewProps = {
    open: true,
    view: "issues",
    copies: [copy()],
    copiesLoaded: true,
    template,
    online: true,
    actions: actions(),
    onClose: vi.fn(),
    onCompare: vi.fn(),
    ...props,
  };
  return { ...render(<IssuesView {...all} />), props: all };
}

const valueBox = () => screen.getByLabelText("Roll Number value") as HTMLInputElement;

describe("review drawer", () => {
  it("blocks accepting until the double-marked column is picked, then accepts the edited values and closes", async () => {
    const { props } = show({});
    expect(await screen.findByText("Double mark in Roll Number")).toBeInTheDocument();
    expect(screen.getByText("Roll Number: column 2 still needs a digit.")).toBeInTheDocument();
    const accept = screen.getByRole("button", { name: "Accept & next" });
    expect(accept).toBeDisabled();
    fireEvent.click(screen.getByText("2", { selector: ".ant-radio-button-wrapper span" }));
    expect(valueBox().value).toBe("122");
    expect(screen.getByText("After you accept, it moves to the Upload queue.")).toBeInTheDocument();
    fireEvent.click(accept);
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(props.actions.acceptCopy).toHaveBeenCalledWith(props.copies[0], { roll: "122" });
  });

  it("keeps the drawer, the edited values and says so when an action fails; one action at a time", async () => {
    let fail!: (e: unknown) => void;
    const acceptCopy = vi.fn(() => new Promise<void>((_, reject) => (fail = reject)));
    const errors = vi.spyOn(console, "error").mockImplementation(() => {});
    const { props } = show({ actions: actions({ acceptCopy }) });
    fireEvent.change(await screen.findByLabelText("Roll Number value"), { target: { value: "1 7 2" } });
    expect(valueBox().value).toBe("172");
    fireEvent.click(screen.getByRole("button", { name: "Accept & next" }));
    expect(screen.getByRole("button", { name: "Re-read" })).toBeDisabled();
    await act(async () => fail("disk full"));
    expect(await screen.findByText("Could not move this copy to the upload queue. Try again.")).toBeInTheDocument();
    expect(valueBox().value).toBe("172");
    expect(props.onClose).not.toHaveBeenCalled();
    expect(errors).toHaveBeenCalledWith("[IssuesView] accept failed:", "disk full");
  });

  it("takes the values of a fresh reading, and rejects only after the confirmation", async () => {
    const rereadCopy = vi.fn(async () => result("192", false));
    const { props } = show({ actions: actions({ rereadCopy }) });
    fireEvent.click(await screen.findByRole("button", { name: "Re-read" }));
    await waitFor(() => expect(valueBox().value).toBe("192"));
    fireEvent.click(screen.getByRole("button", { name: "Reject sheet" }));
    expect(await screen.findByText("It stays on this computer and is never uploaded.")).toBeInTheDocument();
    fireEvent.click(screen.getByRole("button", { name: "Keep" }));
    expect(props.actions.rejectCopy).not.toHaveBeenCalled();
    fireEvent.click(screen.getByRole("button", { name: "Reject sheet" }));
    fireEvent.click(await screen.findByRole("button", { name: "Reject" }));
    await waitFor(() => expect(props.onClose).toHaveBeenCalled());
    expect(props.actions.rejectCopy).toHaveBeenCalledTimes(1);
  });

  it("shows the service's refusal, and a failed upload whose retry waits for the connection", async () => {
    const refused = copy({ serverRejection: "roll_number: taken.", result: result("172", false), duplicateCount: 2 });
    const { unmount } = show({ copies: [refused] });
    expect(await screen.findByText("Brevana refused this copy")).toBeInTheDocument();
    expect(screen.getByText(/^roll_number: taken\. Fix the IDs if they are wrong/)).toBeInTheDocument();
    expect(screen.getByText("Matches 2 uploaded copies. Compare them before sending this one.")).toBeInTheDocument();
    unmount();

    const failed = copy({ status: "failed", folder: "queue", uploadAttempts: 4, uploadError: "presigned PUT stalled", result: result("172", false) });
    show({ copies: [failed], online: false, view: "issues" });
    expect(await screen.findByText("presigned PUT stalled")).toBeInTheDocument();
    expect(screen.getByText("4 of 3")).toBeInTheDocument();
    expect(screen.getByText("Can't reach Brevana right now. It uploads by itself when the connection is back.")).toBeInTheDocument();
    expect(screen.getByRole("button", { name: "Retry now" })).toBeDisabled();
  });

  it("opens on nothing to fix, and hands a duplicate-only copy to the comparison", async () => {
    const { unmount } = show({ copies: [copy({ status: "uploaded", folder: "completed" })] });
    expect((await screen.findAllByText("Nothing to fix")).length).toBeGreaterThan(0);
    expect(screen.getByText("This copy may already have been sorted out.")).toBeInTheDocument();
    unmount();
    const dup = copy({ duplicateCount: 1, result: result("172", false) });
    show({ copies: [dup], view: "duplicate", itemName: "s_1", renderDuplicate: (c) => <div>comparing {c?.itemName}</div> });
    expect(await screen.findByText("Possible duplicate")).toBeInTheDocument();
    expect(screen.getByText("comparing s_1")).toBeInTheDocument();
  });
});
