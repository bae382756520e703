// What a program's page fetches, as the page's own Resource Timing records
// it: each file once, the font, the modules and the WebAssembly all asked for
// before the page's script has even arrived (none waits for the file that
// would name it), and the grid drawn with the site's own font.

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

// What a page needs beyond its HTML, stylesheets and script, each of which
// it would otherwise find only once another file has come: the font once the
// script asks for it, the modules the script imports, the WebAssembly the
// program's module fetches.
const needed = (program) => ["pc_mono.woff2", "xterm.mjs", "page_audio.js", "page_timer.js", "key_bar.js", `${program}.js`, `${program}.wasm`];

// The files the page fetched, in order, each with when it was asked for and
// when it had come (ms since the page's navigation began).
function fetches(page) {
  return page.evaluate(() =>
    performance.getEntriesByType("resource").map(({ name, startTime, responseEnd }) => ({
      file: new URL(name).pathname.slice(1),
      startTime,
      responseEnd,
    })),
  );
}

test("a program's page fetches each file once, everything it needs at once", async () => {
  for (const program of kPrograms) {
    const page = await openProgram(session, program);
    const fetched = await fetches(page);
    const files = fetched.map(({ file }) => file);
    assert.deepEqual(files.filter((file, i) => files.indexOf(file) !== i), [], `${program}: fetched twice`);
    const script = fetched.find(({ file }) => file === "console_page.js");
    assert.ok(script, `${program}: the page script is not among ${files}`);
    for (const file of needed(program)) {
      const entry = fetched.find((fetch) => fetch.file === file);
      assert.ok(entry, `${program}: ${file} is not among ${files}`);
      assert.ok(entry.startTime <= script.responseEnd,
        `${program}: ${file} asked for at ${entry.startTime} ms, after the page script had come at ${script.responseEnd} ms`);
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
