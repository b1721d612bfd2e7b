// The files of one item folder, as the filing commands name them: the sheet "<item>.pdf", its
// record "<item>.bkl" and the masked copy "<item>_masked.pdf".
export interface ItemFiles {
  pdf: string;
  record: string;
  masked: string;
}

export const itemFiles = (dir: string, stem: string): ItemFiles => ({
  pdf: `${dir}/${stem}.pdf`,
  record: `${dir}/${stem}.bkl`,
  masked: `${dir}/${stem}_masked.pdf`,
});
