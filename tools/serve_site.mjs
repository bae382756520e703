// Serves a static folder on 127.0.0.1, as any web server would serve the
// site: `node tools/serve_site.mjs FOLDER [PORT]` (PORT 0 picks a free one).
// The browser tests and the bench import serveSite.

import { createServer } from "node:http";
import { readFile } from "node:fs/promises";
import { extname, isAbsolute, join, relative, resolve, sep } from "node:path";
import { fileURLToPath } from "node:url";

const kTypes = {
  ".html": "text/html; charset=utf-8",
  ".js": "text/javascript",
  ".mjs": "text/javascript",
  ".css": "text/css",
  ".wasm": "application/wasm",
  ".ttf": "font/ttf",
  ".png": "image/png",
};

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

export function serveSite(root, port = 0) {
  const folder = resolve(root);
  const server = createServer(async (request, response) => {
    let file;
    try {
      file = fileFor(folder, request.url);
    } catch {
      response.writeHead(400).end("bad request");
      return;
    }
    if (!isInside(folder, file)) {
      response.writeHead(403).end();
      return;
    }
    try {
      const body = await readFile(file);
      response.writeHead(200, { "Content-Type": kTypes[extname(file)] ?? "application/octet-stream" });
      response.end(body);
    } catch {
      response.writeHead(404).end("not found");
    }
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
