// Every upload of a file, the blank page's and the queue's alike: the service hands out an upload
// address and the upload's id, then the page's own PUT takes the bytes to the storage behind it
// (no cookie, not the service client: the address carries its own right), with the headers the
// storage checks and a stall limit while nothing moves.
import { call, type Envelope } from "./client";

export const STALL_MS = 120_000;
export const NO_UPLOAD_DATA = "upload-file request returned no data";
export const NO_UPLOAD_START = "Could not start upload";

// `inline; filename="<ascii>"; filename*=UTF-8''<percent-encoded>`: a plain quoted name for old
// readers, the exact name in UTF-8 for the rest.
export function contentDisposition(fileName: string): string {
  const quoted = [...fileName.normalize("NFKC")]
    .map((ch) => {
      const c = ch.codePointAt(0)!;
      return c < 0x20 || c > 0x7e || ch === '"' || ch === "\\" ? "_" : ch;
    })
    .join("");
  const encoded = encodeURIComponent(fileName).replace(/['()*!]/g, (ch) => "%" + ch.charCodeAt(0).toString(16).toUpperCase());
  return `inline; filename="${quoted}"; filename*=UTF-8''${encoded}`;
}

// Only encrypted addresses, or loopback ones (test services), receive file bytes.
export function uploadAddressAllowed(url: string): boolean {
  try {
    const u = new URL(url);
    return u.protocol === "https:" || (u.protocol === "http:" && ["127.0.0.1", "localhost", "[::1]"].includes(u.hostname));
  } catch {
    return false;
  }
}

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

export interface PutOptions {
  contentType: string;
  fileName: string;
  onProgress?: (percent: number) => void;
  createRequest?: () => PutRequest;
}

const browserRequest = () => new XMLHttpRequest() as unknown as PutRequest;

// Resolves on a 2xx status; rejects with the transfer's error text otherwise.
export function putToStorage(url: string, bytes: Uint8Array, o: PutOptions): Promise<void> {
  return new Promise<void>((resolve, reject) => {
    if (!uploadAddressAllowed(url)) {
      reject("presigned PUT failed");
      return;
    }
    const xhr = (o.createRequest ?? browserRequest)();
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
      }, STALL_MS);
    };
    xhr.upload.onprogress = (e) => {
      arm();
      if (e.lengthComputable && e.total > 0) o.onProgress?.(Math.round((e.loaded / e.total) * 100));
    };
    xhr.upload.onload = arm;
    xhr.onload = () => end(() => (xhr.status >= 200 && xhr.status <= 299 ? resolve() : reject(`presigned PUT failed with status ${xhr.status}`)));
    xhr.onerror = () => end(() => reject("presigned PUT failed"));
    xhr.onabort = () => end(() => reject(stalled ? "presigned PUT stalled" : "presigned PUT aborted"));
    xhr.open("PUT", url);
    xhr.withCredentials = false;
    xhr.setRequestHeader("Content-Type", o.contentType);
    xhr.setRequestHeader("Content-Disposition", contentDisposition(o.fileName));
    xhr.send(bytes);
    arm();
  });
}

export interface UploadAddress {
  uuid: string;
  presigned_url: string;
}

export interface UploadRequest {
  purpose: string;
  fileName: string;
  contentType: string;
  contentLength: number;
  timeoutMs?: number;
  // The page's own uploads tell a refusal by the client's toasts; the queue's run unattended and
  // keep their errors in the copy's record.
  toasts?: boolean;
}

const text = (v: unknown): v is string => typeof v === "string" && v !== "";

// Rejects with NO_UPLOAD_DATA when the service gives no address.
export async function requestUpload(o: UploadRequest): Promise<UploadAddress> {
  const r = await call<Envelope<Partial<UploadAddress>>>({
    method: "POST",
    path: "/v1/core/upload_file/",
    body: { purpose: o.purpose, content_length: o.contentLength, content_type: o.contentType, file_name: o.fileName },
    meta: o.toasts ? {} : { showToast: false },
    timeoutMs: o.timeoutMs,
  });
  const data = r.error === undefined ? r.data?.data : undefined;
  if (!data || !text(data.uuid) || !text(data.presigned_url)) throw NO_UPLOAD_DATA;
  return { uuid: data.uuid, presigned_url: data.presigned_url };
}

// A whole upload from a page; resolves with the upload's uuid, rejects with the failed step's error
// text. The address request toasts by the client's rules (the service's message, or its refusal).
export async function uploadFile(o: Omit<UploadRequest, "contentLength" | "toasts"> & Omit<PutOptions, "contentType" | "fileName"> & { bytes: Uint8Array }): Promise<string> {
  const address = await requestUpload({ ...o, contentLength: o.bytes.length, toasts: true }).catch(() => {
    throw NO_UPLOAD_START;
  });
  await putToStorage(address.presigned_url, o.bytes, o);
  return address.uuid;
}

// The bytes of a file the native side hands over as standard base64, and back.
export function base64ToBytes(text: string): Uint8Array {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}

export function bytesToBase64(bytes: Uint8Array): string {
  let s = "";
  for (let i = 0; i < bytes.length; i += 0x8000) s += String.fromCharCode(...bytes.subarray(i, i + 0x8000));
  return btoa(s);
}
