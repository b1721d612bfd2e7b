// The last word on a snap or a new scan (with the Rescale button when it asks for one), and what
// still stands in the way of Save.
import { Alert, Button, Flex } from "antd";
import type { Dispatch } from "react";
import type { DesignerEvent, DesignerState } from "@/rules/designerState";
import { canRescale } from "@/rules/templateFrame";

export function DesignNotices({ state, dispatch, problems }: { state: DesignerState; dispatch: Dispatch<DesignerEvent>; problems: string[] }) {
  const { message, model } = state;
  if (!message && problems.length === 0) return null;
  return (
    <Flex vertical gap={8} data-testid="designer-notices">
      {message && (
        <Alert
          type={model.frameRefusal !== null ? "error" : "info"}
          showIcon
          title={message}
          data-testid="designer-message"
          action={
            canRescale(model) && (
              <Button size="small" onClick={() => dispatch({ type: "rescale" })}>
                Rescale
              </Button>
            )
          }
        />
      )}
      {problems.length > 0 && (
        <Alert
          type="warning"
          showIcon
          data-testid="designer-problems"
          title="Before saving"
          description={
            <ul style={{ margin: 0, paddingLeft: 18 }}>
              {problems.map((p) => (
                <li key={p}>{p}</li>
              ))}
            </ul>
          }
        />
      )}
    </Flex>
  );
}
