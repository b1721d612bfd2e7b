// The assessment module's pages; the set-up pages and the scanning console fill these in.
export function AssessmentIndex() {
  return <div data-testid="assessment-index" />;
}

export function FormatPolicyPage() {
  return <div data-testid="format-policy-page" />;
}

export function ScanningWindowPage() {
  return <div data-testid="scanning-window-page" />;
}

export function ScanningPage() {
  return <div data-testid="scanning-page" />;
}
