// What the window asks before it closes while the console has work in flight, and what it says
// happens to that work. Every word of it must hold: a copy being read stays in the watch folder
// (its half-done filing is finished or undone when scanning starts again), and a copy filed but
// not uploaded stays in the output folder's upload queue, which the console drains whenever it
// is open and online.
import type { CloseQuestion } from "../native";

export interface WorkInFlight {
  // The run is on and not paused: PDFs dropped into the watch folder are read as they come.
  scanning: boolean;
  // The PDF being read and filed now.
  readingFile: string | null;
  // Copies uploading now or waiting their turn (not counting those held while offline).
  unsent: number;
}

const copies = (n: number) => (n === 1 ? "1 copy" : `${n} copies`);

export function closeQuestion(work: WorkInFlight): CloseQuestion | null {
  const { scanning, readingFile, unsent } = work;
  if (!scanning && readingFile === null && unsent === 0) return null;
  const lines: string[] = [];
  if (scanning || readingFile !== null) lines.push("Scanning stops: PDFs in the watch folder are not read until you start scanning again.");
  if (readingFile !== null) lines.push(`${readingFile} was being read: it stays in the watch folder and is read again then.`);
  if (unsent > 0)
    lines.push(`${copies(unsent)} not yet uploaded ${unsent === 1 ? "stays" : "stay"} in the upload queue and ${unsent === 1 ? "is" : "are"} uploaded the next time this paper's scanning console is open and online.`);
  lines.push("Nothing scanned is lost.");
  const uploadingOnly = !scanning && readingFile === null;
  return {
    title: uploadingOnly ? "Stop uploading and quit?" : "Stop scanning and quit?",
    message: lines.join("\n\n"),
    quit: "Quit",
    stay: uploadingOnly ? "Keep uploading" : "Keep scanning",
  };
}
