// Which blank page a policy's reading uses, and whether downloaded bytes can be one.

// JSON with object keys sorted at every depth, so that equal templates give equal text.
export function canonicalJson(value: unknown): string {
  if (Array.isArray(value)) return "[" + value.map(canonicalJson).join(",") + "]";
  if (value !== null && typeof value === "object") {
    const entries = Object.entries(value as Record<string, unknown>)
      .filter(([, v]) => v !== undefined)
      .sort(([a], [b]) => (a < b ? -1 : a > b ? 1 : 0));
    return "{" + entries.map(([k, v]) => JSON.stringify(k) + ":" + canonicalJson(v)).join(",") + "}";
  }
  return JSON.stringify(value) ?? "null";
}

// 53-bit string hash (two multiplicative 32-bit lanes); a cache key, not a secret.
function hash53(text: string): string {
  let h1 = 0xdeadbeef;
  let h2 = 0x41c6ce57;
  for (let i = 0; i < text.length; i++) {
    const c = text.charCodeAt(i);
    h1 = Math.imul(h1 ^ c, 2654435761);
    h2 = Math.imul(h2 ^ c, 1597334677);
  }
  h1 = Math.imul(h1 ^ (h1 >>> 16), 2246822507) ^ Math.imul(h2 ^ (h2 >>> 13), 3266489909);
  h2 = Math.imul(h2 ^ (h2 >>> 16), 2246822507) ^ Math.imul(h1 ^ (h1 >>> 13), 3266489909);
  return (4294967296 * (2097151 & h2) + (h1 >>> 0)).toString(16).padStart(14, "0");
}

// The stored blank is named by the policy and its template together: the native side keeps a
// prepared blank reference per file for the life of the process and the file for good, so an
// edited template (moved grids) must not meet a reference fitted to the old one.
export function blankPageKey(policyUuid: string, template: unknown): string | null {
  if (!policyUuid) return null;
  const id = policyUuid.replace(/[^A-Za-z0-9-]/g, "-");
  return `${id}-${hash53(canonicalJson(template ?? null))}`;
}

const SIGNATURES = [
  [0x25, 0x50, 0x44, 0x46], // %PDF
  [0x89, 0x50, 0x4e, 0x47], // PNG
  [0xff, 0xd8, 0xff], // JPEG
];

// An empty or foreign body would be cached for good and spoil every later reading.
export const looksLikeBlankPage = (bytes: Uint8Array): boolean =>
  SIGNATURES.some((sig) => bytes.length > sig.length && sig.every((b, i) => bytes[i] === b));
