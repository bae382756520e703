// Serves a static folder on 127.0.0.1, as any web server would serve the
// site: `node tools/serve_site.mjs FOLDER [PORT]` (PORT 0 picks a free one).
// Text and WebAssembly go out compressed, brotli or gzip, when the request's
// Accept-Encoding takes either, as a web host sends them. Every answer keeps
// the page cross-origin isolated, which gives the page's clock its finest
// steps. The browser tests and the bench import serveSite; the bench also
// takes the encodings.

import { createServer } from "node:http";
import { readdir, readFile, stat } from "node:fs/promises";
import { extname, isAbsolute, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";
import { promisify } from "node:util";
import { brotliCompress, constants, gzip } from "node:zlib";

// Each kind of file: its type, and whether compressing it pays (fonts and
// pictures are compressed already).
const kTypes = {
  ".html": { type: "text/html; charset=utf-8", compress: true },
  ".js": { type: "text/javascript", compress: true },
  ".mjs": { type: "text/javascript", compress: true },
  ".css": { type: "text/css", compress: true },
  ".wasm": { type: "application/wasm", compress: true },
  ".woff2": { type: "font/woff2", compress: false },
  ".ttf": { type: "font/ttf", compress: true },
  ".png": { type: "image/png", compress: false },
};
const kUnknownType = { type: "application/octet-stream", compress: false };
// The page shares its window group with no page of another origin and
// embeds nothing of another origin's that has not agreed to it: the browser
// then counts it cross-origin isolated and gives it performance.now() in
// microsecond steps rather than tenths of a millisecond or whole ones,
// which a pause needs to end on time.
const kIsolation = {
  "Cross-Origin-Opener-Policy": "same-origin",
  "Cross-Origin-Embedder-Policy": "require-corp",
};

export function typeOf(file) {
  return kTypes[extname(file)] ?? kUnknownType;
}

// The encodings the server sends, the better first, each as it makes a body
// (off the event loop: brotli's best takes a while on a large file).
const brotliAsync = promisify(brotliCompress);
const gzipAsync = promisify(gzip);
export const kEncodings = {
  br: (bytes) =>
    brotliAsync(bytes, {
      params: {
        [constants.BROTLI_PARAM_QUALITY]: constants.BROTLI_MAX_QUALITY,
        [constants.BROTLI_PARAM_SIZE_HINT]: bytes.length,
      },
    }),
  gzip: (bytes) => gzipAsync(bytes, { level: 9 }),
};

// The encoding to send for an Accept-Encoding header ("gzip, br;q=0.8", "*"),
// the one it weighs highest and the better one of a tie; "identity" when it
// takes neither. A coding the header leaves out has the weight of "*", or 0.
export function encodingFor(acceptEncoding = "") {
  const weights = new Map();
  for (const item of acceptEncoding.toLowerCase().split(",")) {
    const [coding, ...parameters] = item.split(";").map((part) => part.trim());
    if (!coding) continue;
    const q = parameters.find((parameter) => /^q\s*=/.test(parameter));
    const weight = q === undefined ? 1 : Number(q.replace(/^q\s*=\s*/, ""));
    weights.set(coding, Number.isFinite(weight) ? weight : 0);
  }
  let best = "identity";
  let bestWeight = 0;
  for (const coding of Object.keys(kEncodings)) {
    const weight = weights.get(coding) ?? weights.get("*") ?? 0;
    if (weight > bestWeight) {
      best = coding;
      bestWeight = weight;
    }
  }
  return best;
}

// The bodies compressed so far (or being compressed), by file and encoding,
// each kept while its file's modification time and size stay as they were.
class CompressedBodies {
  constructor() {
    this.bodies = new Map();
  }
  get(file, info, encoding, bytes) {
    const key = `${encoding}:${file}`;
    const kept = this.bodies.get(key);
    if (kept && kept.mtimeMs === info.mtimeMs && kept.size === info.size) return kept.body;
    const body = kEncodings[encoding](bytes);
    this.bodies.set(key, { mtimeMs: info.mtimeMs, size: info.size, body });
    body.catch(() => this.bodies.delete(key));
    return body;
  }
}

// Whether `file` lies inside `folder`, comparing whole path segments: a
// folder beside it whose name begins with the same letters is outside.
function isInside(folder, file) {
  const path = relative(folder, file);
  return path !== "" && path !== ".." && !path.startsWith(`..${sep}`) && !isAbsolute(path);
}

// The file a request's URL names in `folder`, a folder's index.html for a
// path ending in "/". Throws on a URL or escape that cannot be decoded.
function fileFor(folder, url) {
  const path = decodeURIComponent(new URL(url, "http://localhost").pathname);
  return join(folder, path.endsWith("/") ? path + "index.html" : path);
}

// The answer to one request: its status, headers and body.
async function answer(folder, compressed, request) {
  let file;
  try {
    file = fileFor(folder, request.url);
  } catch {
    return [400, {}, "bad request"];
  }
  if (!isInside(folder, file)) return [403, {}, ""];
  let info;
  let bytes;
  try {
    info = await stat(file);
    bytes = await readFile(file);
  } catch {
    return [404, {}, "not found"];
  }
  const { type, compress } = typeOf(file);
  const headers = { "Content-Type": type };
  let body = bytes;
  if (compress) {
    headers.Vary = "Accept-Encoding";
    const encoding = encodingFor(request.headers["accept-encoding"]);
    if (encoding !== "identity") {
      headers["Content-Encoding"] = encoding;
      body = await compressed.get(file, info, encoding, bytes);
    }
  }
  headers["Content-Length"] = body.length;
  return [200, headers, body];
}

// Compresses every file of the folder that goes out compressed, in each
// encoding, so that even the first visit finds its bodies ready.
async function compressAll(folder, compressed) {
  const compressFile = async (file) => {
    try {
      const [info, bytes] = await Promise.all([stat(file), readFile(file)]);
      await Promise.all(Object.keys(kEncodings).map((encoding) => compressed.get(file, info, encoding, bytes)));
    } catch {
      // A folder named like a file, or a file gone since: compressed when asked for, if ever.
    }
  };
  const names = await readdir(folder, { recursive: true });
  await Promise.all(names.map((name) => join(folder, name)).filter((file) => typeOf(file).compress).map(compressFile));
}

// Unless `isolated` is false, every answer bears the isolation headers.
export function serveSite(root, port = 0, { isolated = true } = {}) {
  const folder = resolve(root);
  const compressed = new CompressedBodies();
  compressAll(folder, compressed).catch(() => {});
  const server = createServer(async (request, response) => {
    const [status, headers, body] = await answer(folder, compressed, request).catch(() => [500, {}, "server error"]);
    response.writeHead(status, isolated ? { ...kIsolation, ...headers } : headers).end(body);
  });
  return new Promise((ready) => {
    server.listen(port, "127.0.0.1", () => ready({ server, url: `http://127.0.0.1:${server.address().port}/` }));
  });
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const [folder, port] = process.argv.slice(2);
  if (!folder) {
    console.error("usage: node tools/serve_site.mjs FOLDER [PORT]");
    process.exit(2);
  }
  const { url } = await serveSite(folder, Number(port ?? 8000));
  console.log(`serving ${folder} at ${url} (Ctrl+C stops it)`);
}
