// The files of one item folder, as the filing commands name them: the sheet "<item>.pdf", its
// record "<item>.bkl" and the masked copy "<item>_masked.pdf".
export interface ItemFiles {
  pdf: string;
  record: string;
  masked: string;
}

// What follows the item in each file's name: sheet, record, masked copy. A native test reads this
// list and compares it with the filing commands' own names, so the two cannot drift apart.
export const ITEM_FILE_ENDINGS = [".pdf", ".bkl", "_masked.pdf"] as const;
const [PDF, RECORD, MASKED] = ITEM_FILE_ENDINGS;

export const itemFiles = (dir: string, stem: string): ItemFiles => ({
  pdf: `${dir}/${stem}${PDF}`,
  record: `${dir}/${stem}${RECORD}`,
  masked: `${dir}/${stem}${MASKED}`,
});
