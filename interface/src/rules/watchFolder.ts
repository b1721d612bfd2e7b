// What the watch folder holds that will never be read, told where the console would otherwise
// call the folder empty or keep waiting without a word.
import type { StrayFiles, StrayReason } from "../native/scanning";
import { namesText, type Notice } from "./notice";

export interface StrayInput {
  running: boolean;
  reading: boolean;
  // PDFs counted in the folder, the stray ones among them included.
  inFolder: number;
  // Copies read in this session.
  reads: number;
  strays: StrayFiles | null;
}

function groupText(reason: StrayReason, names: string, count: number): string {
  const one = count === 1;
  switch (reason) {
    case "not_pdf":
      return `${names} ${one ? "is not a PDF" : "are not PDFs"}: only PDF files are read. Set the scanner to save PDF files, or move ${one ? "it" : "them"} out of the folder.`;
    case "name_not_utf8":
      return `${names} ${one ? "has a name" : "have names"} that can't be read as text. Rename ${one ? "it" : "them"} with plain letters and digits to have ${one ? "it" : "them"} read.`;
    case "folder":
      return `${names} ${one ? "is a folder" : "are folders"}: PDFs inside folders are not read. Move them into the watch folder itself.`;
    case "not_a_file":
      return `${names} ${one ? "is not a file" : "are not files"} (a link that leads nowhere, or a special file).`;
  }
}

// Shown once nothing readable is left to wait for; null otherwise, and for a folder with no strays
// (which keeps its own "Folder is empty" banner).
export function strayNotice(i: StrayInput): Notice | null {
  const s = i.strays;
  if (!s || s.count === 0 || !i.running || i.reading || i.inFolder - s.pdf_named > 0) return null;
  const files = s.count === 1 ? "1 file" : `${s.count} files`;
  return {
    title: i.reads > 0 ? `All PDFs processed — ${files} in the folder will not be read` : `${files} in the watch folder will not be read`,
    text: [...s.groups.map((g) => groupText(g.reason, namesText(g.names, g.count), g.count)), "Still watching for more."].join(" "),
  };
}
