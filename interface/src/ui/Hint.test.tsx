import "@/ui/testing/dom";
import { act, fireEvent, screen, waitFor } from "@testing-library/react";
import { describe, expect, it } from "vitest";
import { Hint } from "./Hint";
import { render } from "@/ui/testing/render";

describe("hint", () => {
  it("closes when the button it explains is pressed, though the pointer never left it", async () => {
    render(
      <Hint title="Scan folders" mouseEnterDelay={0}>
        <button type="button">open</button>
      </Hint>,
    );
    const button = screen.getByRole("button", { name: "open" });
    fireEvent.mouseEnter(button);
    await screen.findByRole("tooltip");
    await act(async () => {
      fireEvent.pointerDown(button);
    });
    // Without motion, closing hides the popup at once.
    await waitFor(() => expect(document.querySelector(".ant-tooltip")?.className).toMatch(/-hidden/));
  });
});
