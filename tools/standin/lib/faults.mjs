// Fault switches for tests: per "METHOD /path" (the route's pattern or the exact path), answer with
// a given status and body, wait first, drop the connection, hang, or do the work and then drop.
// A switch applies to the next `times` calls (all when absent), optionally skipping the first `after`.
export class Faults {
  #switches = [];

  set(spec) {
    const s = { method: "*", times: Infinity, after: 0, seen: 0, ...spec };
    this.#switches.push(s);
    return s;
  }

  clear() {
    this.#switches = [];
  }

  take(method, pathname, pattern) {
    for (const s of this.#switches) {
      if (s.method !== "*" && s.method !== method) continue;
      if (s.path !== pathname && s.path !== pattern && !(s.prefix && pathname.startsWith(s.prefix))) continue;
      s.seen += 1;
      if (s.seen <= s.after) continue;
      if (s.times <= 0) continue;
      s.times -= 1;
      return s;
    }
    return null;
  }
}
