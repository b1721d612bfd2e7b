// A small router: "METHOD /path/{param}/" patterns matched exactly, parameters URL-decoded.
export class Router {
  #routes = [];

  add(method, pattern, handler, options = {}) {
    const names = [];
    const source = pattern.replace(/[.*+?^$()|[\]\\]/g, "\\$&").replace(/\\?\{(\w+)\\?\}/g, (_m, name) => {
      names.push(name);
      return "([^/]+)";
    });
    this.#routes.push({ method, pattern, regex: new RegExp(`^${source}$`), names, handler, options });
    return this;
  }

  // A literal segment wins over a parameter ("qr/confirm/" over "qr/{identifier}/").
  match(method, pathname) {
    let pathMatched = false;
    const ordered = [...this.#routes].sort((a, b) => a.names.length - b.names.length);
    for (const route of ordered) {
      const m = route.regex.exec(pathname);
      if (!m) continue;
      pathMatched = true;
      if (route.method !== method && route.method !== "*") continue;
      const params = Object.fromEntries(route.names.map((n, i) => [n, decodeURIComponent(m[i + 1])]));
      return { route, params };
    }
    return pathMatched ? { methodNotAllowed: true } : null;
  }

  list() {
    return this.#routes.map((r) => `${r.method} ${r.pattern}`);
  }
}
