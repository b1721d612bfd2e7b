import { call, type Envelope } from "./client";

// The storage service behind an upload address: the page's own PUT (no cookie, not the service
// client), with the headers the storage checks and a stall limit while nothing moves.
export const STALL_MS = 120_000;

// `inline; filename="<ascii>"; filename*=UTF-8''<percent-encoded>`
export function contentDisposition(fileName: string): string {
  const ascii = [...fileName.normalize("NFKC")].map((c) => (c >= " " && c <= "~" && c !== '"' && c !== "\\" ? c : "_")).join("");
  const encoded = [...new TextEncoder().encode(fileName)]
    .map((b) => (/[A-Za-z0-9\-._~]/.test(String.fromCharCode(b)) ? String.fromCharCode(b) : `%${b.toString(16).toUpperCase().padStart(2, "0")}`))
    .join("");
  return `inline; filename="${ascii}"; filename*=UTF-8''${encoded}`;
}

// Only encrypted addresses, or loopback ones (test services), receive file bytes.
export function uploadAddressAllowed(url: string): boolean {
  try {
    const u = new URL(url);
    if (u.protocol === "https:") return true;
    return u.protocol === "http:" && ["127.0.0.1", "localhost", "[::1]"].includes(u.hostname);
  } catch {
    return false;
  }
}

export interface PutOptions {
  contentType: string;
  fileName: string;
  stallMs?: number;
  onProgress?: (percent: number) => void;
}

// Resolves on a 2xx status; rejects with the transfer's error text otherwise.
export function putToStorage(url: string, bytes: Uint8Array, o: PutOptions): Promise<void> {
  return new Promise((resolve, reject) => {
    if (!uploadAddressAllowed(url)) return reject("presigned PUT failed");
    const xhr = new XMLHttpRequest();
    let stalled = false;
    let timer: ReturnType<typeof setTimeout> | undefined;
    const stallMs = o.stallMs ?? STALL_MS;
    const arm = () => {
      clearTimeout(timer);
      timer = setTimeout(() => {
        stalled = true;
        xhr.abort();
      }, stallMs);
    };
    xhr.open("PUT", url);
    xhr.withCredentials = false;
    xhr.setRequestHeader("Content-Type", o.contentType);
    xhr.setRequestHeader("Content-Disposition", contentDisposition(o.fileName));
    xhr.upload.onprogress = (e) => {
      arm();
      if (e.lengthComputable && e.total > 0) o.onProgress?.(Math.round((e.loaded / e.total) * 100));
    };
    xhr.upload.onload = arm;
    xhr.onload = () => {
      clearTimeout(timer);
      if (xhr.status >= 200 && xhr.status < 300) resolve();
      else reject(`presigned PUT failed with status ${xhr.status}`);
    };
    xhr.onerror = () => {
      clearTimeout(timer);
      reject("presigned PUT failed");
    };
    xhr.onabort = () => {
      clearTimeout(timer);
      reject(stalled ? "presigned PUT stalled" : "presigned PUT aborted");
    };
    arm();
    xhr.send(new Blob([bytes as BlobPart], { type: o.contentType }));
  });
}

// An upload: the service hands out the address and the upload's id, the storage takes the bytes.
// Resolves with the upload's uuid; rejects with the step's error text. The address request toasts
// by the client's rules (the service's message, or its refusal).
export async function uploadFile(o: { purpose: string; bytes: Uint8Array; contentType: string; fileName: string; stallMs?: number }): Promise<string> {
  const started = await call<Envelope<{ presigned_url?: unknown; uuid?: unknown }>>({
    method: "POST",
    path: "/v1/core/upload_file/",
    body: { purpose: o.purpose, content_length: o.bytes.length, content_type: o.contentType, file_name: o.fileName },
  });
  const data = started.data?.data;
  if (started.error !== undefined || typeof data?.presigned_url !== "string" || typeof data.uuid !== "string") throw "Could not start upload";
  await putToStorage(data.presigned_url, o.bytes, { contentType: o.contentType, fileName: o.fileName, stallMs: o.stallMs });
  return data.uuid;
}

export function base64ToBytes(text: string): Uint8Array {
  const bin = atob(text);
  const out = new Uint8Array(bin.length);
  for (let i = 0; i < bin.length; i++) out[i] = bin.charCodeAt(i);
  return out;
}
