// A small HTTPS client that trusts the stand-in's authority, for tests and tools.
import https from "node:https";

export function client(standin) {
  const ca = standin.certs ? standin.certs.ca : standin.ca;
  const caText = typeof ca === "string" && ca.includes("BEGIN") ? ca : undefined;
  let caBytes;
  return async function request(method, path, { body, headers = {}, cookie } = {}) {
    caBytes ??= caText ?? (await import("node:fs")).readFileSync(ca);
    const payload = body === undefined ? undefined : Buffer.isBuffer(body) ? body : Buffer.from(JSON.stringify(body));
    return new Promise((resolve, reject) => {
      const req = https.request(
        new URL(path, standin.url),
        {
          method,
          ca: caBytes,
          headers: {
            ...(payload && !Buffer.isBuffer(body) ? { "content-type": "application/json" } : {}),
            ...(cookie ? { cookie } : {}),
            ...headers,
          },
        },
        (res) => {
          const chunks = [];
          res.on("data", (c) => chunks.push(c));
          res.on("end", () => {
            const bytes = Buffer.concat(chunks);
            let json;
            try {
              json = JSON.parse(bytes.toString("utf8"));
            } catch {
              json = undefined;
            }
            resolve({ status: res.statusCode, headers: res.headers, bytes, json });
          });
        },
      );
      req.on("error", reject);
      req.end(payload);
    });
  };
}
