// What the console shows and the engine's parts share: one state object, its reset values and
// the views' derivations of it.
import type { BucketRef, StrayFiles } from "../native/scanning";
import type { WorkInFlight } from "../rules/closeQuestion";
import { consoleState, IDLE_RUN, isRunning, pauseReason, readingFile, runView, type ConsoleState, type Run } from "../rules/consoleState";
import { baseName } from "../rules/upload";
import type { ExamSession, SessionTemplate } from "@/service/records";
import { liveCopy, sessionCopies, type ScanCopy, type UploadProgress } from "../rules/scanCopy";
import { sameItems } from "../rules/sameness";
import type { UnopenedItem } from "../rules/unopenedRecords";
import type { Observable } from "./observable";

export interface EngineState {
  examSession: ExamSession | null;
  template: SessionTemplate | null;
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
  // The run: its phase and what it has read. Only the run loop moves it, by events.
  run: Run;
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

// What an exam-session or user change clears besides the run.
export const SESSION_RESET = {
  storedCopies: [],
  unopened: [],
  openedRecords: 0,
  copiesLoaded: false,
} satisfies Partial<EngineState>;

export const INITIAL: EngineState = {
  ...SESSION_RESET,
  run: IDLE_RUN,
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

// The last value computed, for as long as the arguments are the same objects.
function lastOf<A extends unknown[], R>(compute: (...args: A) => R): (...args: A) => R {
  let last: { args: A; value: R } | null = null;
  return (...args: A) => {
    if (last && sameItems(args, last.args)) return last.value;
    last = { args, value: compute(...args) };
    return last.value;
  };
}

// Each stored copy with its upload state laid over it, the same object for as long as neither
// changes: a view draws again only the copies that did.
const shownCopy = new WeakMap<ScanCopy, { progress: UploadProgress | undefined; online: boolean; copy: ScanCopy }>();
function liveOf(c: ScanCopy, progress: UploadProgress | undefined, online: boolean): ScanCopy {
  const known = shownCopy.get(c);
  if (known && known.progress === progress && known.online === online) return known.copy;
  const copy = liveCopy(c, progress, online);
  shownCopy.set(c, { progress, online, copy });
  return copy;
}
const liveList = lastOf((stored: ScanCopy[], progress: ReadonlyMap<string, UploadProgress>, online: boolean) =>
  stored.map((c) => liveOf(c, progress.get(c.itemName), online)),
);
const sessionList = lastOf(sessionCopies);

// What the views read besides the state itself: one list for every view while the state holds.
export const selectCopies = (s: EngineState) => liveList(s.storedCopies, s.uploadProgress, s.online);
export const selectSessionCopies = (s: EngineState) => sessionList(selectCopies(s), s.run.session);
export const selectFoldersConfigured = (s: EngineState) => !!s.inputFolder && !!s.outputFolder;
export const selectRunning = (s: EngineState) => isRunning(s.run.phase);
export const selectReadingFile = (s: EngineState) => readingFile(s.run.phase);
// The state with what the screens show of the run laid beside it.
export const selectView = (s: EngineState) => ({ ...s, ...runView(s.run) });
// What closing the window now would cut short.
export const selectWorkInFlight = (s: EngineState): WorkInFlight => {
  const file = readingFile(s.run.phase);
  return {
    scanning: isRunning(s.run.phase) && pauseReason(s.run.phase) === null,
    readingFile: file === null ? null : baseName(file),
    unsent: selectCopies(s).filter((c) => c.status === "uploading" || c.status === "queued").length,
  };
};
export const selectFolderEmpty = (s: EngineState) =>
  selectRunning(s) && selectReadingFile(s) === null && s.inFolder === 0 && (s.run.session?.reads.length ?? 0) > 0;
export const selectConsoleState = (s: EngineState): ConsoleState => {
  const run = runView(s.run);
  return consoleState({
    hasExamSession: s.examSession !== null,
    running: run.running,
    online: s.online,
    pauseReason: run.pauseReason,
    hasReadingSession: run.session !== null,
  });
};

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
