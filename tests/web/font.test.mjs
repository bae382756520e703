// The site's font, cut down to what the programs can show, still draws every
// glyph of them: the PC's control-code glyphs and all of code page 852.

import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { readdirSync, readFileSync } from "node:fs";
import { join } from "node:path";
import { test } from "node:test";
import { expectedScreens } from "./browser.mjs";

// The code points a font has, from fontconfig's ranges ("20-7e a0-17f ...").
function codePointsOf(font) {
  const charset = execFileSync("fc-query", ["--format=%{charset}", font], { encoding: "utf8" });
  const ranges = charset.trim().split(/\s+/).map((range) => range.split("-").map((hex) => parseInt(hex, 16)));
  return (point) => ranges.some(([first, last = first]) => point >= first && point <= last);
}

test("the site's font, one WOFF2 file, holds the glyph of every PC code", () => {
  const fonts = readdirSync(process.env.SITE_DIR).filter((name) => /\.(woff2?|ttf|otf)$/.test(name));
  assert.deepEqual(fonts, ["pc_mono.woff2"]);
  const font = join(process.env.SITE_DIR, fonts[0]);
  assert.equal(readFileSync(font).subarray(0, 4).toString("latin1"), "wOF2");
  const has = codePointsOf(font);
  const glyphs = expectedScreens("glyphs");
  const missing = glyphs
    .map((point, code) => ({ code, point }))
    .filter(({ point }) => !has(point))
    .map(({ code, point }) => `${code} U+${point.toString(16).toUpperCase().padStart(4, "0")}`);
  assert.deepEqual(missing, []);
});
