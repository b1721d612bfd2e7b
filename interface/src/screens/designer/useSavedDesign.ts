// What "Save" last kept, and the question asked before a hidden designer throws later changes away.
import { App } from "antd";
import { useRef, type Dispatch } from "react";
import type { DesignerEvent, DesignerState } from "@/rules/designerState";
import type { DesignModel } from "@/rules/templateDesign";
import type { ReferenceScan } from "./useReferenceScan";

interface Kept {
  model: DesignModel;
  pdfPath: string;
  image: HTMLImageElement | null;
  blank: string | null;
}

interface Host {
  onSave: () => void;
  onBlankPageChange: (base64Png: string | null) => void;
}

export function useSavedDesign(state: DesignerState, dispatch: Dispatch<DesignerEvent>, scan: ReferenceScan, host: Host) {
  const { modal } = App.useApp();
  const { model, pdfPath } = state;
  // The designer as first opened, until the first Save.
  const kept = useRef<Kept>({ model, pdfPath, image: scan.image, blank: null });
  const changed = () => pdfPath !== kept.current.pdfPath || JSON.stringify(model) !== JSON.stringify(kept.current.model);

  function save() {
    kept.current = { model, pdfPath, image: scan.image, blank: scan.preview.data ?? null };
    host.onSave();
  }

  function throwAway() {
    const k = kept.current;
    scan.restore(k.image);
    dispatch({ type: "restore", model: k.model, pdfPath: k.pdfPath });
    host.onBlankPageChange(k.blank);
  }

  // The host is about to hide the designer: true when it may. With changes since the last Save,
  // the person is asked; throwing them away brings back the template as last saved.
  const close = () =>
    !changed()
      ? Promise.resolve(true)
      : new Promise<boolean>((resolve) => {
          modal.confirm({
            title: "Discard the changes to the template?",
            content: "The template goes back to how it was when you last pressed Save.",
            okText: "Discard changes",
            okButtonProps: { danger: true },
            cancelText: "Keep editing",
            onOk: () => {
              throwAway();
              resolve(true);
            },
            onCancel: () => resolve(false),
          });
        });

  return { save, close };
}
