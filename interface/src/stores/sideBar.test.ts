import { describe, expect, it } from "vitest";
import { foldWhileShown, useSideBarStore } from "./sideBar";

describe("side bar folding for a page", () => {
  it.each([false, true])("folds while the page shows and gives back the earlier state (%s)", (before) => {
    useSideBarStore.getState().setFolded(before);
    const restore = foldWhileShown();
    expect(useSideBarStore.getState().folded).toBe(true);
    // The user may unfold it on the page; leaving still gives back what was there before.
    useSideBarStore.getState().toggle();
    restore();
    expect(useSideBarStore.getState().folded).toBe(before);
  });
});
