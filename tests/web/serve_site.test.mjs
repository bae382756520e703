// tools/serve_site.mjs as `./run.sh web` starts it, sent real requests: what
// it answers inside the site, compressed as each request accepts, that
// nothing outside the site comes out of it, that a malformed request is
// refused and the server goes on, and that only this machine can reach it.

import assert from "node:assert/strict";
import { spawn } from "node:child_process";
import { once } from "node:events";
import { mkdirSync, mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { request } from "node:http";
import { connect } from "node:net";
import { networkInterfaces, tmpdir } from "node:os";
import { dirname, join } from "node:path";
import { after, afterEach, before, beforeEach, test } from "node:test";
import { fileURLToPath } from "node:url";
import { brotliDecompressSync, gunzipSync } from "node:zlib";

const kServer = join(dirname(fileURLToPath(import.meta.url)), "../../tools/serve_site.mjs");
const kTimeoutMs = 20000;

// The site, and beside it a file and a folder whose name begins with the
// site's: neither may be served.
const kFiles = {
  "site/index.html": "<!doctype html><title>index</title>",
  "site/sub/index.html": "<!doctype html><title>sub</title>",
  "site/..notes.txt": "inside, though the name begins with two dots",
  "site/page.js": "export {};",
  "site/page.css": "#terminal { display: flex; }\n".repeat(100),
  "site/font.woff2": "wOF2, as good as compressed already ".repeat(100),
  "secret.txt": "the secret beside the site",
  "site-old/secret.txt": "the secret in the old site",
};

let folder;
before(() => {
  folder = mkdtempSync(join(tmpdir(), "serve-site-"));
  for (const [name, text] of Object.entries(kFiles)) {
    mkdirSync(dirname(join(folder, name)), { recursive: true });
    writeFileSync(join(folder, name), text);
  }
});
after(() => {
  if (folder) rmSync(folder, { recursive: true, force: true });
});

// A server of its own for each test, so that one dying fails only its test.
let server;
let port;
beforeEach(async () => {
  server = spawn(process.execPath, [kServer, join(folder, "site"), "0"], { stdio: ["ignore", "pipe", "inherit"] });
  const [line] = await Promise.race([
    once(server.stdout, "data"),
    once(server, "exit").then(([code]) => assert.fail(`the server ended with ${code} before it served`)),
  ]);
  port = Number(String(line).match(/http:\/\/127\.0\.0\.1:(\d+)\//)?.[1]);
  assert.ok(port > 0, `the server said: ${line}`);
});
afterEach(() => {
  server.kill();
});

// GET `path` exactly as written, no normalising on the way, with `headers`:
// the status, the headers and the body's bytes as they came.
function send(path, headers = {}) {
  return new Promise((resolve, reject) => {
    const sent = request({ host: "127.0.0.1", port, path, headers, timeout: kTimeoutMs }, (response) => {
      const chunks = [];
      response.on("data", (chunk) => chunks.push(chunk));
      response.on("end", () => resolve({ status: response.statusCode, headers: response.headers, bytes: Buffer.concat(chunks) }));
    });
    sent.on("timeout", () => sent.destroy(new Error(`no answer to ${path}`)));
    sent.on("error", reject);
    sent.end();
  });
}

// GET `path` accepting no encoding: status, type, body as text.
async function get(path) {
  const { status, headers, bytes } = await send(path);
  return { status, type: headers["content-type"], body: bytes.toString("utf8") };
}

test("files inside the site are served, a folder's path as its index.html", async () => {
  const cases = [
    { path: "/", file: "site/index.html", type: "text/html; charset=utf-8" },
    { path: "/index.html", file: "site/index.html", type: "text/html; charset=utf-8" },
    { path: "/sub/", file: "site/sub/index.html", type: "text/html; charset=utf-8" },
    { path: "/page.js", file: "site/page.js", type: "text/javascript" },
    { path: "/..notes.txt", file: "site/..notes.txt", type: "application/octet-stream" },
    { path: "/%2e%2enotes.txt", file: "site/..notes.txt", type: "application/octet-stream" },
  ];
  for (const { path, file, type } of cases) {
    assert.deepEqual(await get(path), { status: 200, type, body: kFiles[file] }, path);
  }
  assert.equal((await get("/missing.html")).status, 404);
});

const kDecoders = { br: brotliDecompressSync, gzip: gunzipSync, identity: (bytes) => bytes };

test("text goes out compressed as the request's Accept-Encoding takes it, a font as it is", async () => {
  // Each case: the path, the request's Accept-Encoding, the encoding sent.
  const cases = [
    { path: "/page.css", accept: undefined, encoding: "identity" },
    { path: "/page.css", accept: "gzip", encoding: "gzip" },
    { path: "/page.css", accept: "gzip, deflate, br, zstd", encoding: "br" },
    { path: "/page.css", accept: "br;q=0, gzip", encoding: "gzip" },
    { path: "/page.css", accept: "br;q=0.5, GZIP;q=0.8", encoding: "gzip" },
    { path: "/page.css", accept: "gzip;q=0.5, br;q=0.8", encoding: "br" },
    { path: "/page.css", accept: "*", encoding: "br" },
    { path: "/page.css", accept: "*;q=0.2, br;q=0", encoding: "gzip" },
    { path: "/page.css", accept: "gzip;q=0, deflate", encoding: "identity" },
    { path: "/page.css", accept: "identity", encoding: "identity" },
    { path: "/", accept: "gzip, br", encoding: "br" },
    { path: "/font.woff2", accept: "gzip, br", encoding: "identity", varies: false },
  ];
  for (const { path, accept, encoding, varies = true } of cases) {
    const what = `${path} for ${accept}`;
    const { status, headers, bytes } = await send(path, accept === undefined ? {} : { "Accept-Encoding": accept });
    const file = Buffer.from(kFiles[`site${path.endsWith("/") ? path + "index.html" : path}`]);
    assert.equal(status, 200, what);
    assert.equal(headers["content-encoding"] ?? "identity", encoding, what);
    assert.equal(headers.vary, varies ? "Accept-Encoding" : undefined, what);
    assert.equal(Number(headers["content-length"]), bytes.length, what);
    assert.deepEqual(kDecoders[encoding](bytes), file, what);
    if (encoding !== "identity" && path === "/page.css") assert.ok(bytes.length < file.length / 10, `${what}: ${bytes.length} bytes`);
  }
});

test("a file changed after it was sent compressed goes out changed", async () => {
  const file = join(folder, "site/changing.js");
  for (const text of ["export const first = 1;\n", "export const second = 2;\n".repeat(3)]) {
    writeFileSync(file, text);
    for (const encoding of ["br", "gzip"]) {
      const { headers, bytes } = await send("/changing.js", { "Accept-Encoding": encoding });
      assert.equal(headers["content-encoding"], encoding);
      assert.equal(kDecoders[encoding](bytes).toString("utf8"), text, encoding);
    }
  }
});

test("no path leads out of the site, escaped or not, nor into a folder beside it named like it", async () => {
  // Each case: the path, and the answer: 403 refused, or 404 when the URL's
  // own dot segments have taken the path back into the site.
  const fromRoot = "..%2f".repeat(20) + folder.slice(1).replaceAll("/", "%2f");
  const cases = [
    { path: "/..%2fsecret.txt", status: 403 },
    { path: `/${fromRoot}%2fsecret.txt`, status: 403 },
    { path: "/sub%2f..%2f..%2fsecret.txt", status: 403 },
    { path: "/..%2fsite-old%2fsecret.txt", status: 403 },
    { path: "/..%2fsite-old/secret.txt", status: 403 },
    { path: "/../secret.txt", status: 404 },
    { path: "/%2e%2e/site-old/secret.txt", status: 404 },
  ];
  for (const { path, status } of cases) {
    const answer = await get(path);
    assert.equal(answer.status, status, `${path}: ${answer.body}`);
    assert.doesNotMatch(answer.body, /secret/, path);
  }
});

test("a malformed escape is answered 400 and the server goes on", async () => {
  for (const path of ["/%", "/%zz", "/index%2", "/%c3%28"]) {
    assert.equal((await get(path)).status, 400, path);
    assert.equal((await get("/")).status, 200, `after ${path}`);
  }
  assert.equal(server.exitCode, null);
});

test("every answer, whatever its status, keeps the page cross-origin isolated", async () => {
  for (const path of ["/", "/page.js", "/font.woff2", "/missing.html", "/%", "/../secret.txt"]) {
    const { headers } = await send(path, { "Accept-Encoding": "br" });
    assert.equal(headers["cross-origin-opener-policy"], "same-origin", path);
    assert.equal(headers["cross-origin-embedder-policy"], "require-corp", path);
  }
});

// Whether a connection to `host` at the server's port fails: nothing listens
// there (or the address is not one this machine can use).
function refused(host) {
  return new Promise((resolve) => {
    const socket = connect({ host, port, timeout: kTimeoutMs });
    const settle = (connected) => {
      socket.destroy();
      resolve(!connected);
    };
    socket.on("connect", () => settle(true));
    socket.on("error", () => settle(false));
    socket.on("timeout", () => settle(false));
  });
}

test("it listens on 127.0.0.1 alone: the rest of the loopback network and the other addresses refused", async () => {
  // The whole of 127.0.0.0/8 reaches this machine, so 127.0.0.2 is there
  // even on a machine with no network.
  const others = Object.values(networkInterfaces())
    .flat()
    .filter(({ internal, address }) => !internal && !address.startsWith("fe80:"))
    .map(({ address }) => address);
  for (const host of ["127.0.0.2", "::1", ...others]) {
    assert.ok(await refused(host), `${host}:${port} answers`);
  }
  assert.equal((await get("/")).status, 200);
});
