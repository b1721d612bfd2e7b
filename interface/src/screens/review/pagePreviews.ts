// First-page pictures of scanned copies, by PDF path: at most 80 kept (the oldest inserted goes
// first), one native call per path at a time, a failure forgotten so that a later look tries again.
import { getPagePreview } from "@/native/preview";

export const PREVIEW_LIMIT = 80;

export class PagePreviews {
  private readonly entries = new Map<string, Promise<string>>();

  constructor(
    private readonly load: (pdfPath: string) => Promise<string> = getPagePreview,
    private readonly limit = PREVIEW_LIMIT,
  ) {}

  // The page as a "data:image/png;base64," address.
  get(pdfPath: string): Promise<string> {
    const known = this.entries.get(pdfPath);
    if (known) return known;
    const entry = this.load(pdfPath).then((base64) => `data:image/png;base64,${base64}`);
    this.entries.set(pdfPath, entry);
    entry.catch(() => {
      if (this.entries.get(pdfPath) === entry) this.entries.delete(pdfPath);
    });
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
    return entry;
  }

  get size(): number {
    return this.entries.size;
  }
}

export const pagePreviews = new PagePreviews();
