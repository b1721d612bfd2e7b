// The place in the frame's panel header where a page puts its own buttons.
import { useLayoutEffect, useState } from "react";

export const PANEL_ACTIONS_ID = "panel-actions";

// The frame's header mounts in the same commit as the page, and shows only once the frame has its
// panels, so the slot is looked up after the page and again whenever the page's document changes.
export function usePanelSlot(): HTMLElement | null {
  const [slot, setSlot] = useState<HTMLElement | null>(null);
  useLayoutEffect(() => {
    const find = () => setSlot(document.getElementById(PANEL_ACTIONS_ID));
    find();
    const o = new MutationObserver(find);
    o.observe(document.body, { childList: true, subtree: true });
    return () => o.disconnect();
  }, []);
  return slot;
}
