import { theme } from "antd";
import { digitRuns, valueDisplay } from "@/rules/review";

// A read value with its unread digits ("_") highlighted; "—" when there is none.
export function DigitText({ value }: { value: string | null | undefined }) {
  const { token } = theme.useToken();
  if (!value) return <span>{valueDisplay(value)}</span>;
  return (
    <span style={{ fontFamily: "ui-monospace, monospace", letterSpacing: 1 }}>
      {digitRuns(value).map((run, i) =>
        run.unread ? (
          <span key={i} style={{ color: token.colorWarningText, background: token.colorWarningBg, borderRadius: 2 }}>
            {run.text}
          </span>
        ) : (
          <span key={i}>{run.text}</span>
        ),
      )}
    </span>
  );
}
