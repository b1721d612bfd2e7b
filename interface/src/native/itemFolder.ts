// The files of one item folder, as the filing commands name them: the copy's PDF "<item>.pdf",
// its record "<item>.bkl" and the masked PDF "<item>_masked.pdf".
export interface ItemFiles {
  pdf: string;
  record: string;
  masked: string;
}

// What follows the item in each file's name: PDF, record, masked PDF. A native test reads this
// list and compares it with the filing commands' own names, so the two cannot drift apart.
export const ITEM_FILE_ENDINGS = [".pdf", ".bkl", "_masked.pdf"] as const;
const [PDF, RECORD, MASKED] = ITEM_FILE_ENDINGS;

export const itemFiles = (dir: string, item: string): ItemFiles => ({
  pdf: `${dir}/${item}${PDF}`,
  record: `${dir}/${item}${RECORD}`,
  masked: `${dir}/${item}${MASKED}`,
});
