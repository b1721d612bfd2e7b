// Addresses of web-service calls: `{name}` path parameters and query values URL-encoded; a list
// repeats its key, an object gives `key[member]` pairs, absent (undefined or null) values are left out.
export type QueryValue = string | number | boolean | bigint | null | undefined | QueryValue[] | { [k: string]: QueryValue };
export type Query = Record<string, QueryValue>;

export function fillPath(path: string, params: Record<string, string | number> = {}): string {
  return path.replace(/\{([^}]+)\}/g, (_whole, name: string) => {
    const value = params[name];
    if (value === undefined) throw new Error(`missing path parameter ${name} of ${path}`);
    return encodeURIComponent(String(value));
  });
}

function pairs(key: string, value: QueryValue, out: [string, string][]): void {
  if (value === undefined || value === null) return;
  if (Array.isArray(value)) {
    for (const item of value) pairs(key, item, out);
  } else if (typeof value === "object") {
    for (const [member, inner] of Object.entries(value)) pairs(`${key}[${member}]`, inner, out);
  } else {
    out.push([key, String(value)]);
  }
}

export function queryString(query: Query = {}): string {
  const out: [string, string][] = [];
  for (const [key, value] of Object.entries(query)) pairs(key, value, out);
  return out.map(([k, v]) => `${encodeURIComponent(k)}=${encodeURIComponent(v)}`).join("&");
}

export function buildUrl(base: string, path: string, params?: Record<string, string | number>, query?: Query): string {
  const root = base.endsWith("/") ? base.slice(0, -1) : base;
  const qs = queryString(query);
  return `${root}${fillPath(path, params)}${qs ? `?${qs}` : ""}`;
}

// JSON text of a request body; big integers are written as plain decimal numbers.
export function jsonBody(body: unknown): string {
  const marks: string[] = [];
  const text = JSON.stringify(body, (_k, v: unknown) => {
    if (typeof v !== "bigint") return v;
    marks.push(v.toString());
    return `\u0000big${marks.length - 1}\u0000`;
  });
  return marks.length ? text.replace(/"\\u0000big(\d+)\\u0000"/g, (_m, i: string) => marks[Number(i)]!) : text;
}

// Operation names of the query cache: method and path in camel case, `{id}` as `ById`.
export function operationName(method: string, path: string): string {
  const words = path
    .split("/")
    .filter(Boolean)
    .map((seg) => {
      const param = /^\{(.+)\}$/.exec(seg);
      const text = param ? `by_${param[1]}` : seg;
      return text
        .split(/[^A-Za-z0-9]+/)
        .filter(Boolean)
        .map((w) => w[0]!.toUpperCase() + w.slice(1))
        .join("");
    });
  return method.toLowerCase() + words.join("");
}
