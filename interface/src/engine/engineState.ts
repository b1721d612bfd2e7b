// What the console shows and the engine's parts share: one state object, its reset values and
// the views' derivations of it.
import type { BucketRef, StrayFiles } from "../native/scanning";
import { consoleState, type ConsoleState, type PauseReason } from "../rules/consoleState";
import type { ExamSession, PolicyTemplate } from "../rules/policyTemplate";
import { liveCopies, sessionCopies, type ReadingSession, type ScanCopy, type UploadProgress } from "../rules/scanCopy";
import type { UnopenedItem } from "../rules/unopenedRecords";
import type { Observable } from "./observable";

export interface EngineState {
  examSession: ExamSession | null;
  template: PolicyTemplate | null;
  formatUuid: string;
  windowShortName: string;
  formatShortName: string;
  policyUuid: string;
  username: string;
  enabled: boolean;
  online: boolean;
  inputFolder: string | null;
  outputFolder: string | null;
  foldersHydrated: boolean;
  pauseOnIssue: boolean;
  folderReachable: boolean | null;
  inFolder: number;
  // What the watch folder holds that will never be read (null until counted).
  strays: StrayFiles | null;
  running: boolean;
  readingFile: string | null;
  pauseReason: PauseReason | null;
  error: string | null;
  // Something the run passed over that the user should know of; it does not stop the run.
  notice: string | null;
  attentionStem: string | null;
  session: ReadingSession | null;
  lastStem: string | null;
  storedCopies: ScanCopy[];
  // Items of the output folder whose record did not open, and how many records did.
  unopened: UnopenedItem[];
  openedRecords: number;
  copiesLoaded: boolean;
  uploadProgress: ReadonlyMap<string, UploadProgress>;
  blankPath: string | null;
  // The blank page's download failed: reading goes on without it until it is downloaded.
  blankPageFailed: boolean;
}

// What an exam-session or user change clears.
export const SESSION_RESET = {
  running: false,
  readingFile: null,
  pauseReason: null,
  error: null,
  notice: null,
  attentionStem: null,
  session: null,
  lastStem: null,
  storedCopies: [],
  unopened: [],
  openedRecords: 0,
  copiesLoaded: false,
} satisfies Partial<EngineState>;

export const INITIAL: EngineState = {
  ...SESSION_RESET,
  examSession: null,
  template: null,
  formatUuid: "",
  windowShortName: "",
  formatShortName: "",
  policyUuid: "",
  username: "",
  enabled: false,
  online: true,
  inputFolder: null,
  outputFolder: null,
  foldersHydrated: false,
  pauseOnIssue: true,
  folderReachable: null,
  inFolder: 0,
  strays: null,
  uploadProgress: new Map(),
  blankPath: null,
  blankPageFailed: false,
};

// What the views read besides the state itself.
export const selectCopies = (s: EngineState) => liveCopies(s.storedCopies, s.uploadProgress, s.online);
export const selectSessionCopies = (s: EngineState) => sessionCopies(selectCopies(s), s.session);
export const selectFoldersConfigured = (s: EngineState) => !!s.inputFolder && !!s.outputFolder;
export const selectFolderEmpty = (s: EngineState) =>
  s.running && s.readingFile === null && s.inFolder === 0 && (s.session?.reads.length ?? 0) > 0;
export const selectConsoleState = (s: EngineState): ConsoleState =>
  consoleState({
    hasExamSession: s.examSession !== null,
    running: s.running,
    online: s.online,
    pauseReason: s.pauseReason,
    hasReadingSession: s.session !== null,
  });

export type EngineStore = Observable<EngineState>;

// The stored folders are home-relative ("~/..."); every part expands them the same way.
export type Expand = (stored: string) => Promise<string>;

// Where the exam session's items are filed: the window's and format's folders below the expanded
// output folder.
export const bucketRef = (s: Pick<EngineState, "windowShortName" | "formatShortName">, outputFolder: string): BucketRef => ({
  outputFolder,
  windowShortName: s.windowShortName,
  formatShortName: s.formatShortName,
});
