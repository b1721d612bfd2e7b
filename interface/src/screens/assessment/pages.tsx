// The assessment module's pages; its first page lists where to go.
export { ModuleStart as AssessmentIndex } from "../home/ModuleStart";
export { FormatPolicyPage } from "../formatPolicy/FormatPolicyPage";
export { ScanningWindowPage } from "../scanningWindow/ScanningWindowPage";
