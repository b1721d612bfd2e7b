// A hover hint that also closes when anything is pressed. A plain tooltip on a button that opens a
// drawer, a dialog or the lock screen stays on top of it: the pointer never leaves the button, so
// the tooltip never hears that it should go.
import { Tooltip, type TooltipProps } from "antd";
import { useEffect, useState } from "react";

export function Hint(props: TooltipProps) {
  const [open, setOpen] = useState(false);
  useEffect(() => {
    if (!open) return;
    const close = () => setOpen(false);
    document.addEventListener("pointerdown", close, true);
    document.addEventListener("keydown", close, true);
    return () => {
      document.removeEventListener("pointerdown", close, true);
      document.removeEventListener("keydown", close, true);
    };
  }, [open]);
  return <Tooltip {...props} open={open} onOpenChange={setOpen} />;
}
