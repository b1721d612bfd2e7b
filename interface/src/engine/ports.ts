// What the console engine needs from outside the native door: the web service and the upload
// queue. Both are injected, so the engine runs the same against the real ones and test fakes.
import type { UploadProgress } from "../rules/scanCopy";

export interface ConsoleService {
  // data.duplicate_count of the duplicate check (a missing count is 0); rejects on any failure.
  // Sent without toasts; `signal` aborts the request.
  duplicateCount(formatUuid: string, parsedFields: Record<string, string>, signal: AbortSignal): Promise<number>;
  // The policy's blank page as raw bytes; null when the policy has none. Rejects on failure.
  blankPage(policyUuid: string): Promise<Uint8Array | null>;
}

export interface DrainRequest {
  outputFolder: string;
  windowShortName: string;
  formatShortName: string;
  username: string;
}

export type ProgressReceiver = (progress: UploadProgress) => void;

export interface UploadQueuePort {
  // Ends when the item's job has ended; never fails.
  runQueuedUpload(dir: string, onProgress: ProgressReceiver): Promise<void>;
  // Fails only when the queue bucket cannot be listed.
  drainUploadQueue(request: DrainRequest, onProgress: ProgressReceiver): Promise<void>;
}

export const noUploads: UploadQueuePort = {
  runQueuedUpload: async () => {},
  drainUploadQueue: async () => {},
};
