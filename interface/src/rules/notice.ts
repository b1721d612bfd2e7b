// A banner's words, and the short list of names a banner quotes.
export interface Notice {
  title: string;
  text: string;
}

// "a.pdf, b.pdf, c.pdf and 4 more": the first few names of `count` things.
export function namesText(names: readonly string[], count: number, shown = 3): string {
  const listed = names.slice(0, shown);
  const rest = count - listed.length;
  return rest > 0 ? `${listed.join(", ")} and ${rest} more` : listed.join(", ");
}
