// Small pieces shared by the console's views: the status text colour and a field's fact line.
import type { CopyStatus } from "@/rules/scanCopy";
import { DigitText } from "@/screens/review/DigitText";

export const statusTextClass = (status: CopyStatus) =>
  status === "review" ? "text-warn" : status === "rejected" || status === "failed" ? "text-error" : "text-muted";

// A field's name and value in a list of facts (<dl>); unread digits marked, "—" when empty.
export function FieldFact({ name, value }: { name: string; value: string }) {
  return (
    <>
      <dt>{name}</dt>
      <dd className="mono">
        <DigitText value={value} />
      </dd>
    </>
  );
}
