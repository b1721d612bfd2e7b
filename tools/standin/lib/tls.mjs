// The stand-in's own certificate authority, made on first run with the openssl command, and a
// server certificate for localhost and 127.0.0.1 signed by it. The program trusts the authority
// only when OSTREL_EXTRA_CA_FILE names its ca.pem.
import { execFileSync } from "node:child_process";
import fs from "node:fs";
import path from "node:path";

function openssl(args, cwd) {
  execFileSync("openssl", args, { cwd, stdio: ["ignore", "ignore", "pipe"] });
}

export function ensureCertificates(dir) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const files = { ca: path.join(dir, "ca.pem"), key: path.join(dir, "server-key.pem"), cert: path.join(dir, "server.pem") };
  if (Object.values(files).every((f) => fs.existsSync(f))) return files;

  fs.writeFileSync(
    path.join(dir, "server.ext"),
    [
      "basicConstraints=CA:FALSE",
      "keyUsage=critical,digitalSignature,keyEncipherment",
      "extendedKeyUsage=serverAuth",
      "subjectAltName=DNS:localhost,IP:127.0.0.1,IP:::1",
      "",
    ].join("\n"),
  );
  openssl(["req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "3650",
    "-keyout", "ca-key.pem", "-out", "ca.pem.tmp", "-subj", "/CN=Ostrel stand-in CA",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"], dir);
  openssl(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", "server-key.pem", "-out", "server.csr", "-subj", "/CN=localhost"], dir);
  openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem.tmp", "-CAkey", "ca-key.pem", "-CAcreateserial",
    "-days", "825", "-extfile", "server.ext", "-out", "server.pem"], dir);
  fs.chmodSync(path.join(dir, "ca-key.pem"), 0o600);
  fs.chmodSync(path.join(dir, "server-key.pem"), 0o600);
  // The authority's file appears last, so a half-made set is never taken as complete.
  fs.renameSync(path.join(dir, "ca.pem.tmp"), files.ca);
  return files;
}
