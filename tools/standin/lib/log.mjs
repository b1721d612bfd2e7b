// The request log: every request with its headers and body, newest last, for tests to read.
// Session cookies are shown only by their first characters.
export class RequestLog {
  #entries = [];
  #limit;

  constructor(limit = 5000) {
    this.#limit = limit;
  }

  add(entry) {
    this.#entries.push(entry);
    if (this.#entries.length > this.#limit) this.#entries.splice(0, this.#entries.length - this.#limit);
  }

  entries(filter = {}) {
    return this.#entries.filter(
      (e) => (!filter.method || e.method === filter.method) && (!filter.path || e.path === filter.path || e.path.startsWith(filter.prefix ?? "\0")),
    );
  }

  clear() {
    this.#entries = [];
  }
}

export function maskCookie(cookie) {
  if (!cookie) return cookie;
  return cookie.replace(/(sessionid=)([^;]{4})[^;]*/g, "$1$2…");
}
