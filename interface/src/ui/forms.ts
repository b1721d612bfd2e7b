// Form helpers of the interface's own pages: no submit while offline, and a question before
// leaving a page whose form has unsaved changes.
import { useBlocker } from "@tanstack/react-router";
import { Modal } from "antd";
import { useCallback } from "react";
import { toast } from "sonner";
import { serviceAnswers } from "@/service";

export const OFFLINE_SUBMIT_TEXT = "You're offline. Check your internet connection and try again.";

// Wraps a submit handler: offline, it shows the offline toast (once, by id) and sends nothing.
export function useOnlineSubmit<A extends unknown[]>(submit: (...args: A) => unknown) {
  return useCallback(
    (...args: A) => {
      if (!serviceAnswers()) {
        toast.error(OFFLINE_SUBMIT_TEXT, { id: "form-offline" });
        return;
      }
      return submit(...args);
    },
    [submit],
  );
}

export function confirmLeave(): Promise<boolean> {
  return new Promise((resolve) => {
    Modal.confirm({
      title: "You have unsaved changes.",
      content: "Are you sure you want to leave this page?",
      okText: "Leave",
      cancelText: "Stay",
      onOk: () => resolve(true),
      onCancel: () => resolve(false),
    });
  });
}

// Asks before any navigation away while `dirty` holds.
export function useLeaveGuard(dirty: boolean): void {
  useBlocker({ shouldBlockFn: () => (dirty ? confirmLeave().then((leave) => !leave) : false), enableBeforeUnload: false, disabled: !dirty });
}
