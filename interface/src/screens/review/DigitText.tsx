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
          // An underscore is a hair-thin stroke, lost on the tinted ground in the dark theme: a
          // solid amber bar under the run marks the unread digits in either theme.
          <span key={i} style={{ color: token.colorWarningText, background: token.colorWarningBg, borderRadius: 2, boxShadow: `inset 0 -3px 0 ${token.colorWarning}` }}>
            {run.text}
          </span>
        ) : (
          <span key={i}>{run.text}</span>
        ),
      )}
    </span>
  );
}
