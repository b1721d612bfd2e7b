import { describe, expect, it } from "vitest";
import type { StrayFiles } from "../native/scanning";
import { strayNotice, type StrayInput } from "./watchFolder";

const tiffs: StrayFiles = { count: 2, pdf_named: 0, groups: [{ reason: "not_pdf", count: 2, names: ["scan_1.tif", "scan_2.tif"] }] };
const odd: StrayFiles = {
  count: 6,
  pdf_named: 2,
  groups: [
    { reason: "not_pdf", count: 1, names: ["notes.txt"] },
    { reason: "name_not_utf8", count: 1, names: ["\ufffd.pdf"] },
    { reason: "folder", count: 3, names: ["a", "b", "c"] },
    { reason: "not_a_file", count: 1, names: ["gone.pdf"] },
  ],
};

describe("files the watch folder holds that will not be read", () => {
  const idle: StrayInput = { running: true, reading: false, inFolder: 0, reads: 3, strays: tiffs };
  it.each([
    [
      idle,
      {
        title: "All PDFs processed — 2 files in the folder will not be read",
        text: "scan_1.tif, scan_2.tif are not PDFs: only PDF files are read. Set the scanner to save PDF files, or move them out of the folder. Still watching for more.",
      },
    ],
    [
      { ...idle, reads: 0, inFolder: 2, strays: odd },
      {
        title: "6 files in the watch folder will not be read",
        text:
          "notes.txt is not a PDF: only PDF files are read. Set the scanner to save PDF files, or move it out of the folder. " +
          "\ufffd.pdf has a name that can't be read as text. Rename it with plain letters and digits to have it read. " +
          "a, b, c are folders: PDFs inside folders are not read. Move them into the watch folder itself. " +
          "gone.pdf is not a file (a link that leads nowhere, or a special file). Still watching for more.",
      },
    ],
    // Not yet: a readable PDF still waits, a file is being read, the run is paused; nothing stray.
    [{ ...idle, inFolder: 1 }, null],
    [{ ...idle, reading: true }, null],
    [{ ...idle, running: false }, null],
    [{ ...idle, strays: { count: 0, pdf_named: 0, groups: [] } }, null],
    [{ ...idle, strays: null }, null],
  ])("%#", (input, notice) => expect(strayNotice(input)).toEqual(notice));
});
