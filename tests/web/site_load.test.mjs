// What a program's page fetches, as the page's own Resource Timing records
// it: the widget's module and the program's WebAssembly, each once, both
// asked for while the page's HTML was still being read (neither waits for
// the page's script to run), and nothing else (the stylesheets, the font and
// the page's script are in the page); and the grid drawn with the page's
// own font.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openProgram, startBrowser } from "./browser.mjs";

let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

const kPrograms = ["typing_timer", "effects_demo"];

// What a page fetches beyond its HTML.
const needed = (program) => ["xterm.mjs", `${program}.wasm`];

// The files the page fetched, in order, each with when it was asked for, and
// when the page's HTML had been read (ms since the page's navigation began).
function fetches(page) {
  return page.evaluate(() => ({
    files: performance.getEntriesByType("resource").map(({ name, startTime }) => ({
      file: new URL(name).pathname.slice(1),
      startTime,
    })),
    htmlRead: performance.getEntriesByType("navigation")[0].domInteractive,
  }));
}

test("a program's page fetches its widget and its WebAssembly once each, at once, and nothing else", async () => {
  for (const program of kPrograms) {
    const page = await openProgram(session, program);
    const { files, htmlRead } = await fetches(page);
    assert.deepEqual(files.map(({ file }) => file).sort(), needed(program).sort(), `${program}: the files fetched`);
    for (const { file, startTime } of files) {
      assert.ok(startTime <= htmlRead,
        `${program}: ${file} asked for at ${startTime} ms, after the page's HTML had been read at ${htmlRead} ms`);
    }
    assert.deepEqual(await page.errors(), [], program);
    await page.close();
  }
});

test("the grid is drawn with the site's font, loaded", async () => {
  for (const program of kPrograms) {
    const page = await openProgram(session, program);
    const faces = await page.evaluate(async () => {
      await document.fonts.ready;
      return [...document.fonts].map(({ family, status }) => ({ family: family.replaceAll('"', ""), status }));
    });
    assert.deepEqual(faces, [{ family: "PC Mono", status: "loaded" }], program);
    await page.close();
  }
});
