// The assessment module's pages; the set-up pages and the scanning console fill these in.
export function AssessmentIndex() {
  return <div data-testid="assessment-index" />;
}

export { FormatPolicyPage } from "../formatPolicy/FormatPolicyPage";
export { ScanningWindowPage } from "../scanningWindow/ScanningWindowPage";
