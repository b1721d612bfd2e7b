// First-page pictures of scanned copies, by the copy's PDF: at most 80 kept (the oldest inserted
// goes first), one native call per PDF at a time, a failure forgotten so that a later look tries
// again.
import { getPagePreview } from "@/native/preview";
import { baseName } from "@/rules/upload";

export const PREVIEW_LIMIT = 80;

interface Entry {
  path: string;
  page: Promise<string>;
}

export class PagePreviews {
  // By the PDF's file name: a copy's PDF keeps its name (unique to its scan) when the copy moves to
  // another bucket, and its page is the same.
  private readonly entries = new Map<string, Entry>();

  constructor(
    private readonly load: (pdfPath: string) => Promise<string> = getPagePreview,
    private readonly limit = PREVIEW_LIMIT,
  ) {}

  // The page as a "data:image/png;base64," address. Asked for at the copy's new place, the page
  // drawn at the old one serves, unless the file moved away before it was read.
  get(pdfPath: string): Promise<string> {
    const key = baseName(pdfPath);
    const known = this.entries.get(key);
    if (known?.path === pdfPath) return known.page;
    const draw = () => this.load(pdfPath).then((base64) => `data:image/png;base64,${base64}`);
    const page = known ? known.page.catch(draw) : draw();
    this.entries.delete(key);
    this.entries.set(key, { path: pdfPath, page });
    page.catch(() => {
      if (this.entries.get(key)?.page === page) this.entries.delete(key);
    });
    while (this.entries.size > this.limit) this.entries.delete(this.entries.keys().next().value!);
    return page;
  }

  get size(): number {
    return this.entries.size;
  }
}

export const pagePreviews = new PagePreviews();
