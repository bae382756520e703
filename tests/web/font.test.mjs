// The font each program's page carries in its stylesheet, cut down to what
// the programs can show, still draws every glyph of them: the PC's
// control-code glyphs and all of code page 852. The site holds no font file.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readdirSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { test } from "node:test";
import { expectedScreens } from "./browser.mjs";

const kPrograms = ["typing_timer", "effects_demo"];

// The code points a font has, from fontconfig's ranges ("20-7e a0-17f ...").
function codePointsOf(font) {
  const charset = execFileSync("fc-query", ["--format=%{charset}", font], { encoding: "utf8" });
  const ranges = charset.trim().split(/\s+/).map((range) => range.split("-").map((hex) => parseInt(hex, 16)));
  return (point) => ranges.some(([first, last = first]) => point >= first && point <= last);
}

// The fonts of a page's @font-face rules, each as the bytes of its data: URL
// (or the URL, where it is not one).
function pageFonts(html) {
  return [...html.matchAll(/@font-face\s*\{[^}]*\}/g)].map(([rule]) => {
    const url = /url\(\s*["']?([^"')]+)/.exec(rule)?.[1] ?? "";
    const data = /^data:font\/woff2;base64,(.+)$/.exec(url);
    return data ? Buffer.from(data[1], "base64") : url;
  });
}

test("each program's page carries one WOFF2 font, which holds the glyph of every PC code", () => {
  const folder = process.env.SITE_DIR;
  assert.deepEqual(readdirSync(folder).filter((name) => /\.(woff2?|ttf|otf)$/.test(name)), [], "font files in the site");
  const glyphs = expectedScreens("glyphs");
  const scratch = mkdtempSync(join(tmpdir(), "page-font-"));
  try {
    for (const program of kPrograms) {
      const fonts = pageFonts(readFileSync(join(folder, `${program}.html`), "utf8"));
      assert.equal(fonts.length, 1, `${program}: ${fonts.length} @font-face rules`);
      const [font] = fonts;
      assert.ok(Buffer.isBuffer(font), `${program}: the font is fetched from ${font}`);
      assert.equal(font.subarray(0, 4).toString("latin1"), "wOF2", program);
      const file = join(scratch, `${program}.woff2`);
      writeFileSync(file, font);
      const has = codePointsOf(file);
      const missing = glyphs
        .map((point, code) => ({ code, point }))
        .filter(({ point }) => !has(point))
        .map(({ code, point }) => `${code} U+${point.toString(16).toUpperCase().padStart(4, "0")}`);
      assert.deepEqual(missing, [], program);
    }
  } finally {
    rmSync(scratch, { recursive: true, force: true });
  }
});
