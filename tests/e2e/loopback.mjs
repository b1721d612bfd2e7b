// Loopback servers for the end-to-end suite: an HTTPS "storage and service" host signed by a
// throwaway CA (trusted by the program only through OSTREL_EXTRA_CA_FILE), and a plain-http host
// whose pages play a foreign frame.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import http from "node:http";
import https from "node:https";
import path from "node:path";

export function makeCertificates(dir) {
  fs.mkdirSync(dir, { recursive: true });
  const run = (...args) => execFileSync("openssl", args, { cwd: dir, stdio: "ignore" });
  fs.writeFileSync(path.join(dir, "ext.cnf"), "subjectAltName=DNS:localhost,IP:127.0.0.1\n");
  run("req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "ca.key",
    "-out", "ca.pem", "-days", "2", "-subj", "/CN=Ostrel e2e test CA", "-addext", "basicConstraints=critical,CA:TRUE",
    "-addext", "keyUsage=critical,keyCertSign,cRLSign");
  run("req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-keyout", "server.key",
    "-out", "server.csr", "-subj", "/CN=localhost");
  run("x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key", "-CAcreateserial", "-out",
    "server.pem", "-days", "2", "-extfile", "ext.cnf");
  return { ca: path.join(dir, "ca.pem"), key: path.join(dir, "server.key"), cert: path.join(dir, "server.pem") };
}

const listen = (server) => new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));

// /cookies: two Set-Cookie headers; /upload: a CORS-enabled PUT target that records what arrived.
export async function startHttpsHost(certs) {
  const uploads = [];
  const server = https.createServer({ key: fs.readFileSync(certs.key), cert: fs.readFileSync(certs.cert) }, (req, res) => {
    const cors = {
      "Access-Control-Allow-Origin": "app://localhost",
      "Access-Control-Allow-Methods": "PUT",
      "Access-Control-Allow-Headers": "content-type, content-disposition",
    };
    if (req.url === "/cookies") {
      res.setHeader("Set-Cookie", ["csrftoken=c1; Path=/", "sessionid=s1; Path=/; HttpOnly; Secure"]);
      res.setHeader("Content-Type", "application/json");
      return res.end('{"data":{}}');
    }
    if (req.url === "/camera-frame") {
      // A frame of another (secure) site asking for the camera; it tells its parent what it got.
      res.setHeader("Content-Type", "text/html");
      return res.end(`<script>
        navigator.mediaDevices.getUserMedia({ video: true })
          .then((s) => { s.getTracks().forEach((t) => t.stop()); return "granted"; }, (e) => e.name)
          .then((result) => parent.postMessage({ camera: result }, "*"));
      </script>`);
    }
    if (req.url.startsWith("/upload")) {
      if (req.method === "OPTIONS") {
        res.writeHead(204, cors);
        return res.end();
      }
      let bytes = 0;
      req.on("data", (chunk) => (bytes += chunk.length));
      req.on("end", () => {
        uploads.push({ method: req.method, bytes, origin: req.headers.origin, cookie: req.headers.cookie ?? null });
        res.writeHead(200, cors);
        res.end();
      });
      return;
    }
    res.statusCode = 404;
    res.end();
  });
  const port = await listen(server);
  return { origin: `https://localhost:${port}`, uploads, close: () => server.close() };
}

// Any path answers `html`; every request is written down.
export async function startHttpHost(html) {
  const requests = [];
  const server = http.createServer((req, res) => {
    requests.push(req.url);
    res.setHeader("Content-Type", "text/html");
    res.end(html);
  });
  const port = await listen(server);
  return { origin: `http://127.0.0.1:${port}`, requests, close: () => server.close() };
}
