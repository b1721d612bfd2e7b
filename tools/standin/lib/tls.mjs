// The stand-in's own certificate authority, made on first run with the openssl command, and a
// server certificate for localhost and 127.0.0.1 signed by it. The program trusts the authority
// only when OSTREL_EXTRA_CA_FILE names its ca.pem.
//
// Several stand-ins may start at once on one folder (test files run in parallel, two runs of the
// suites side by side). A set is therefore made whole in a private folder and published by
// renaming that folder into place, which either wins or finds a set already there; a set found
// in place is used only once its key, certificate and authority are seen to belong together.
import { execFileSync } from "node:child_process";
import crypto from "node:crypto";
import fs from "node:fs";
import path from "node:path";

const SET = "tls";

function openssl(args, cwd) {
  execFileSync("openssl", args, { cwd, stdio: ["ignore", "ignore", "pipe"] });
}

const filesIn = (dir) => ({ ca: path.join(dir, "ca.pem"), key: path.join(dir, "server-key.pem"), cert: path.join(dir, "server.pem") });

// A set is whole when the server key opens its certificate and the authority signed it.
export function wholeSet(files) {
  try {
    const ca = new crypto.X509Certificate(fs.readFileSync(files.ca));
    const cert = new crypto.X509Certificate(fs.readFileSync(files.cert));
    const key = crypto.createPrivateKey(fs.readFileSync(files.key));
    return ca.ca && cert.checkPrivateKey(key) && cert.verify(ca.publicKey);
  } catch {
    return false;
  }
}

function makeSet(dir) {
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
    "-keyout", "ca-key.pem", "-out", "ca.pem", "-subj", "/CN=Ostrel stand-in CA",
    "-addext", "basicConstraints=critical,CA:TRUE", "-addext", "keyUsage=critical,keyCertSign,cRLSign"], dir);
  openssl(["req", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes",
    "-keyout", "server-key.pem", "-out", "server.csr", "-subj", "/CN=localhost"], dir);
  openssl(["x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca-key.pem", "-CAcreateserial",
    "-days", "825", "-extfile", "server.ext", "-out", "server.pem"], dir);
  fs.chmodSync(path.join(dir, "ca-key.pem"), 0o600);
  fs.chmodSync(path.join(dir, "server-key.pem"), 0o600);
}

// The certificate files under `dir` (in its "tls" folder), made there first if no whole set is.
export function ensureCertificates(dir) {
  fs.mkdirSync(dir, { recursive: true, mode: 0o700 });
  const target = path.join(dir, SET);
  const files = filesIn(target);
  for (let attempt = 0; attempt < 5; attempt++) {
    if (wholeSet(files)) return files;
    if (fs.existsSync(target)) {
      // Broken in place (never by this code, which only publishes whole sets): set it aside.
      const aside = fs.mkdtempSync(path.join(dir, `.${SET}-broken-`));
      try {
        fs.renameSync(target, path.join(aside, SET));
      } catch {
        // another stand-in moved it first
      }
      fs.rmSync(aside, { recursive: true, force: true });
    }
    const fresh = fs.mkdtempSync(path.join(dir, `.${SET}-new-`));
    try {
      makeSet(fresh);
      fs.renameSync(fresh, target);
    } catch (e) {
      fs.rmSync(fresh, { recursive: true, force: true });
      // Losing the race to another stand-in is fine: its set is checked on the next turn.
      if (!fs.existsSync(target)) throw e;
    }
  }
  if (wholeSet(files)) return files;
  throw new Error(`standin: no whole certificate set could be made in ${target}`);
}
