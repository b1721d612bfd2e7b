// Pairing codes on the confirming side: eight characters of one alphabet, shown as XXXX-XXXX.
// Typed and scanned codes accept exactly the same characters.
export const PAIRING_ALPHABET = "23456789ABCDEFGHJKMNPQRSTUVWXYZ";

const NOT_IN_ALPHABET = new RegExp(`[^${PAIRING_ALPHABET}]`, "g");
const SCANNED = new RegExp(`^[${PAIRING_ALPHABET}]{4}-[${PAIRING_ALPHABET}]{4}$`);

// Every change of the code box: upper-cased, foreign characters dropped, at most 8 kept, a "-"
// after the fourth once there are more than four.
export function normalisePairingInput(raw: string): string {
  const kept = raw.toUpperCase().replace(NOT_IN_ALPHABET, "").slice(0, 8);
  return kept.length > 4 ? `${kept.slice(0, 4)}-${kept.slice(4)}` : kept;
}

export function pairingInputComplete(value: string): boolean {
  return value.length === 9;
}

// A decoded QR text is taken only when the whole text (blanks around it aside) is a code.
export function scannedPairingCode(text: string): string | null {
  const code = text.trim().toUpperCase();
  return SCANNED.test(code) ? code : null;
}
