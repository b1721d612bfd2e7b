// The two web-service calls of an upload, both without toasts and with a time limit.
import { call } from "@/service";
import { NO_SHEET_DATA, NO_UPLOAD_DATA, REFUSAL_STATUSES, SERVICE_CALL_LIMIT_MS, refusalText } from "../rules/upload";

export interface UploadAddress {
  uuid: string;
  presigned_url: string;
}

export interface SheetBody {
  full_copy: string;
  masked_copy: string;
  parsed_data: unknown;
  scanning_window_format: unknown;
  scanned_at: unknown;
}

export type SheetOutcome = { uuid: string } | { refused: string };

export interface UploadService {
  // Rejects with "upload-file request returned no data" when the service gives no address.
  requestUpload(fileName: string, contentLength: number): Promise<UploadAddress>;
  // The new sheet, or the refusal text of a sheet the service will not take; rejects otherwise.
  createSheet(body: SheetBody, idempotencyKey: string): Promise<SheetOutcome>;
}

const text = (v: unknown): v is string => typeof v === "string" && v !== "";

export const serviceUploads: UploadService = {
  async requestUpload(fileName, contentLength) {
    const r = await call<{ data?: Partial<UploadAddress> }>({
      method: "POST",
      path: "/v1/core/upload_file/",
      body: { purpose: "scanned_answer_sheet", content_length: contentLength, content_type: "application/pdf", file_name: fileName },
      meta: { showToast: false },
      timeoutMs: SERVICE_CALL_LIMIT_MS,
    });
    const data = r.error === undefined ? r.data?.data : undefined;
    if (!data || !text(data.uuid) || !text(data.presigned_url)) throw NO_UPLOAD_DATA;
    return { uuid: data.uuid, presigned_url: data.presigned_url };
  },

  async createSheet(body, idempotencyKey) {
    const r = await call<{ data?: { uuid?: unknown } }>({
      method: "POST",
      path: "/v1/digital_evaluation/scanned_answer_sheet/",
      body,
      headers: { "Idempotency-Key": idempotencyKey },
      meta: { showToast: false },
      timeoutMs: SERVICE_CALL_LIMIT_MS,
    });
    if (r.error !== undefined) {
      const status = r.response?.status;
      if (status !== undefined && REFUSAL_STATUSES.has(status)) return { refused: refusalText(status, r.error) };
      throw NO_SHEET_DATA;
    }
    const uuid = r.data?.data?.uuid;
    if (!text(uuid)) throw NO_SHEET_DATA;
    return { uuid };
  },
};
