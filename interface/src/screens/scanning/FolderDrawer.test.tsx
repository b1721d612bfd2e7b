import "@/ui/testing/dom";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it, vi } from "vitest";
import { setBridge, type NativeBridge } from "@/native";
import { INITIAL, type EngineState } from "@/engine/engineState";
import { Observable } from "@/engine/observable";
import type { ScanEngine } from "@/engine/scanEngine";
import { render } from "@/ui/testing/render";
import { FolderDrawer } from "./FolderDrawer";
import { EngineContext } from "./useEngine";

function show(picked: string) {
  const asked: unknown[] = [];
  setBridge({
    invoke: async (cmd: string, args: unknown) => {
      asked.push([cmd, args]);
      return cmd === "dialog.open" ? picked : null;
    },
    listen: async () => () => {},
  } as unknown as NativeBridge);
  const engine = { state: new Observable<EngineState>({ ...INITIAL, inputFolder: "~/scans/in", outputFolder: "~/scans/out" }), chooseFolders: vi.fn() };
  const onClose = vi.fn();
  render(
    <EngineContext.Provider value={engine as unknown as ScanEngine}>
      <FolderDrawer open onClose={onClose} />
    </EngineContext.Provider>,
  );
  const backdrop = () => document.querySelector(".ant-drawer-mask")!;
  return { asked, onClose, backdrop };
}

describe("FolderDrawer", () => {
  it("keeps folders picked but not saved when the page behind is clicked", async () => {
    const { asked, onClose, backdrop } = show("/media/usb/in");
    await waitFor(() => expect(screen.getByLabelText("Watch Folder")).toHaveProperty("value", "~/scans/in"));
    fireEvent.click(backdrop());
    expect(onClose).toHaveBeenCalledTimes(1); // nothing picked yet: a click outside closes

    await act(async () => fireEvent.click(screen.getByRole("button", { name: "Browse for the watch folder" })));
    await waitFor(() => expect(screen.getByLabelText("Watch Folder")).toHaveProperty("value", "/media/usb/in"));
    // The picker opened on the folder the field held.
    expect(asked).toContainEqual(["dialog.open", { directory: true, defaultPath: "~/scans/in" }]);

    fireEvent.click(backdrop());
    expect(onClose).toHaveBeenCalledTimes(1);
    expect(screen.getByLabelText("Watch Folder")).toHaveProperty("value", "/media/usb/in");
  });
});
