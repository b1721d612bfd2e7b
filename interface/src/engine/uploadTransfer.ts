// The storage transfer: the web view's own HTTP PUT of a file's bytes to an upload address, with
// upload progress and a stall limit. No cookie goes with it; the address carries its own right.
import { STALL_LIMIT_MS, contentDisposition, storageUrlAllowed } from "../rules/upload";

// The part of XMLHttpRequest a transfer uses (tests hand in a fake).
export interface PutRequest {
  status: number;
  withCredentials: boolean;
  upload: { onprogress: ((e: ProgressLike) => void) | null; onload: (() => void) | null };
  onload: (() => void) | null;
  onerror: (() => void) | null;
  onabort: (() => void) | null;
  open(method: string, url: string): void;
  setRequestHeader(name: string, value: string): void;
  send(body: Uint8Array): void;
  abort(): void;
}

export interface ProgressLike {
  lengthComputable: boolean;
  loaded: number;
  total: number;
}

export type PercentReceiver = (percent: number) => void;
export type Transfer = (url: string, bytes: Uint8Array, fileName: string, onPercent: PercentReceiver) => Promise<void>;

export function makeTransfer(createRequest: () => PutRequest = () => new XMLHttpRequest() as unknown as PutRequest): Transfer {
  return (url, bytes, fileName, onPercent) =>
    new Promise<void>((resolve, reject) => {
      if (!storageUrlAllowed(url)) {
        reject("presigned PUT failed");
        return;
      }
      const xhr = createRequest();
      let timer: ReturnType<typeof setTimeout> | undefined;
      let stalled = false;
      let finished = false;
      const end = (outcome: () => void) => {
        if (finished) return;
        finished = true;
        clearTimeout(timer);
        outcome();
      };
      const arm = () => {
        if (finished) return;
        clearTimeout(timer);
        timer = setTimeout(() => {
          stalled = true;
          xhr.abort();
          end(() => reject("presigned PUT stalled"));
        }, STALL_LIMIT_MS);
      };
      xhr.upload.onprogress = (e) => {
        arm();
        if (e.lengthComputable && e.total > 0) onPercent(Math.round((e.loaded / e.total) * 100));
      };
      xhr.upload.onload = arm;
      xhr.onload = () =>
        end(() => (xhr.status >= 200 && xhr.status <= 299 ? resolve() : reject(`presigned PUT failed with status ${xhr.status}`)));
      xhr.onerror = () => end(() => reject("presigned PUT failed"));
      xhr.onabort = () => end(() => reject(stalled ? "presigned PUT stalled" : "presigned PUT aborted"));
      xhr.open("PUT", url);
      xhr.withCredentials = false;
      xhr.setRequestHeader("Content-Type", "application/pdf");
      xhr.setRequestHeader("Content-Disposition", contentDisposition(fileName));
      xhr.send(bytes);
      arm();
    });
}
