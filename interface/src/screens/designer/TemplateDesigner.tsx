// The template designer: a reference scan on a canvas, fiducials snapped to printed markers, the
// corners of bubble grids, the masking values; it reports the assembled template and the reference
// image to its host. Its parts follow what the person does: the scan, the canvas, the fiducials, the
// bubble grids and the masking; what they hold besides the image is one state moved by events.
import { Flex, theme as antdTheme } from "antd";
import { forwardRef, useEffect, useImperativeHandle, useMemo, useReducer, useRef } from "react";
import { designerEvent, initialDesigner } from "@/rules/designerState";
import { assemble, fromPolicyTemplate, templateProblems } from "@/rules/templateDesign";
import type { PolicyTemplate } from "@/service/records";
import { DesignCanvas } from "./DesignCanvas";
import { DesignNotices } from "./DesignNotices";
import { DesignStatusBar } from "./DesignStatusBar";
import { DesignToolbar } from "./DesignToolbar";
import { FiducialCards } from "./FiducialCards";
import { GridCards } from "./GridCards";
import { MaskingFields } from "./MaskingFields";
import { useReferenceScan } from "./useReferenceScan";
import { useSavedDesign } from "./useSavedDesign";

export interface TemplateDesignerProps {
  initial: PolicyTemplate | null;
  onChange: (template: PolicyTemplate | null) => void;
  onBlankPageChange: (base64Png: string | null) => void;
  onSave: () => void;
}

export interface TemplateDesignerHandle {
  // The host is about to hide the designer: true when it may. With changes since the last Save,
  // the person is asked; throwing them away brings back the template as last saved.
  close(): Promise<boolean>;
}

export const TemplateDesigner = forwardRef<TemplateDesignerHandle, TemplateDesignerProps>(function TemplateDesigner(
  { initial, onChange, onBlankPageChange, onSave },
  ref,
) {
  const { token } = antdTheme.useToken();
  const [state, dispatch] = useReducer(designerEvent, initial, (t) => initialDesigner(fromPolicyTemplate(t)));
  const scan = useReferenceScan(state, dispatch, onBlankPageChange);
  const saved = useSavedDesign(state, dispatch, scan, { onSave, onBlankPageChange });
  useImperativeHandle(ref, () => ({ close: saved.close }));

  // Reported at creation, then only when its content changes.
  const assembled = useMemo(() => assemble(state.model), [state.model]);
  const reported = useRef<string | undefined>(undefined);
  useEffect(() => {
    const text = JSON.stringify(assembled);
    if (reported.current === text) return;
    reported.current = text;
    onChange(assembled);
  }, [assembled, onChange]);

  const problems = assembled ? [] : templateProblems(state.model);
  // Where the scan is shown: its width is what "Fit Width" fits the scan to.
  const space = useRef<HTMLDivElement>(null);
  const fit = () => dispatch({ type: "fit", spaceWidth: space.current?.clientWidth ?? 0 });
  const border = `1px solid ${token.colorBorderSecondary}`;
  return (
    <Flex style={{ height: "100%", minHeight: 0 }} data-testid="template-designer">
      <Flex vertical style={{ flex: 1, minWidth: 0 }}>
        <DesignToolbar state={state} dispatch={dispatch} scan={scan} problems={problems} onFit={fit} onSave={saved.save} />
        <DesignNotices state={state} dispatch={dispatch} problems={problems} />
        <DesignCanvas state={state} dispatch={dispatch} scan={scan} space={space} onFit={fit} />
        <DesignStatusBar state={state} loaded={scan.loaded} />
      </Flex>
      <Flex vertical gap={12} style={{ width: 340, flex: "none", overflowY: "auto", padding: 12, borderLeft: border }}>
        <MaskingFields model={state.model} dispatch={dispatch} />
        <FiducialCards state={state} dispatch={dispatch} />
        <GridCards state={state} dispatch={dispatch} />
      </Flex>
    </Flex>
  );
});
