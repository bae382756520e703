// Makes a program's page self-contained but for the widget's module and the
// WebAssembly, so that a first visit needs one round trip for the page and one
// for those two, which come over the link together:
//   node tools/build_page.mjs PAGE FOLDER OUTPUT
// PAGE is the page as written (program.html.in with its program's name),
// FOLDER holds the files it names. Each stylesheet it links becomes a style
// element, what the stylesheet's url()s name (the font) put in as data: URLs;
// each inline module script becomes one minified module with all it imports
// but the widget (./xterm.mjs, which the page preloads), and each worker's
// data block (<script type="worker">, which the page starts a worker from)
// one minified module with all it imports; comments go.

import { readFile, writeFile } from "node:fs/promises";
import { join } from "node:path";
import { build } from "esbuild";

const kWidget = "./xterm.mjs";

// What esbuild makes of one entry, as text. Fails with esbuild's messages,
// on its warnings too: each is a likely fault (a duplicate key, a
// comparison with NaN, an import that will always be undefined).
async function bundle(options) {
  const result = await build({ bundle: true, minify: true, write: false, logLevel: "silent", ...options });
  if (result.warnings.length > 0) {
    throw new Error(result.warnings.map(({ text, location }) => `${location?.file ?? ""}:${location?.line ?? ""}: ${text}`).join("\n"));
  }
  return result.outputFiles[0].text.trim();
}

const stylesheet = (folder, href) =>
  bundle({ entryPoints: [join(folder, href)], loader: { ".woff2": "dataurl" } });

const moduleScript = (folder, code, external = []) =>
  bundle({
    stdin: { contents: code, resolveDir: folder, sourcefile: "page script" },
    format: "esm",
    external,
  });

// `text` with each match of `pattern` replaced by what `replace(match)`
// resolves with.
async function replaceEach(text, pattern, replace) {
  const parts = [];
  let last = 0;
  for (const match of text.matchAll(pattern)) {
    parts.push(text.slice(last, match.index), await replace(match));
    last = match.index + match[0].length;
  }
  parts.push(text.slice(last));
  return parts.join("");
}

// Throws unless `text` can stand inside an element `tag` of the page.
function checkInline(text, tag) {
  if (new RegExp(`</${tag}`, "i").test(text)) throw new Error(`what goes into a <${tag}> holds "</${tag}"`);
  return text;
}

async function buildPage(page, folder) {
  let html = page.replace(/[ \t]*<!--[\s\S]*?-->\n?/g, "");
  html = await replaceEach(html, /<link rel="stylesheet" href="([^"]+)">/g, async ([, href]) =>
    `<style>${checkInline(await stylesheet(folder, href), "style")}</style>`);
  html = await replaceEach(html, /<script type="(module|worker)"([^>]*)>([\s\S]*?)<\/script>/g, async ([, type, rest, code]) => {
    const script = await moduleScript(folder, code, type === "module" ? [kWidget] : []);
    return `<script type="${type}"${rest}>${checkInline(script, "script")}</script>`;
  });
  return html;
}

const [pagePath, folder, output] = process.argv.slice(2);
if (!output) {
  console.error("usage: node tools/build_page.mjs PAGE FOLDER OUTPUT");
  process.exit(2);
}
await writeFile(output, await buildPage(await readFile(pagePath, "utf8"), folder));
