// Above the scan, where the person is looking: the last word on a snap or a new scan (with the
// Rescale button when it asks for one), and what still stands in the way of Save.
import { Alert, Button, Flex } from "antd";
import type { Dispatch } from "react";
import type { DesignerEvent, DesignerState } from "@/rules/designerState";
import { canRescale } from "@/rules/templateFrame";

export function DesignNotices({ state, dispatch, problems: all }: { state: DesignerState; dispatch: Dispatch<DesignerEvent>; problems: string[] }) {
  const { message, model } = state;
  // A scan the points cannot go on is said once, with its Rescale button.
  const problems = all.filter((p) => p !== message);
  if (!message && problems.length === 0) return null;
  return (
    <Flex vertical gap={8} style={{ padding: "8px 12px 0" }} data-testid="designer-notices">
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
