// Figures of the browser edition, printed (nothing is asserted): the site's
// size, and in each engine page load to the first painted screen and
// effects_demo's script wall time over its pauses, frames drawn against
// frames the widget showed.
//   SITE_DIR=build-web/site EXPECTED_SCREENS=build-gcc/tests/expected_screens \
//     [WEB_ENGINES="chromium firefox webkit"] node bench/web_figures.mjs

import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { expectedScreens, openProgram, startBrowser, waitForScreen } from "../tests/web/browser.mjs";
import { kEngines } from "../tests/web/engines.mjs";

const kLoads = 10;

function printTable(title, header, rows) {
  console.log(`\n  ${title}`);
  const all = [header, ...rows];
  const widths = header.map((_, i) => Math.max(...all.map((row) => String(row[i]).length)));
  for (const row of all) {
    console.log("    " + row.map((cell, i) => (i === 0 ? String(cell).padEnd(widths[i]) : String(cell).padStart(widths[i]))).join("  "));
  }
}

const fixed = (value, digits = 1) => value.toFixed(digits);
const median = (values) => {
  const sorted = [...values].sort((a, b) => a - b);
  const middle = Math.floor(sorted.length / 2);
  return sorted.length % 2 ? sorted[middle] : (sorted[middle - 1] + sorted[middle]) / 2;
};

function siteSizes() {
  const folder = process.env.SITE_DIR;
  const rows = [];
  let raw = 0;
  let gzipped = 0;
  for (const name of readdirSync(folder).sort()) {
    const path = join(folder, name);
    if (!statSync(path).isFile()) continue;
    const bytes = readFileSync(path);
    const packed = gzipSync(bytes, { level: 9 }).length;
    raw += bytes.length;
    gzipped += packed;
    rows.push([name, fixed(bytes.length / 1024), fixed(packed / 1024)]);
  }
  rows.push(["all", fixed(raw / 1024), fixed(gzipped / 1024)]);
  printTable("Site size, each file (KiB)", ["file", "bytes", "gzip -9"], rows);
}

// Navigation start to the widget's first repaint after the program's first write.
async function firstPaints(session) {
  const rows = [];
  for (const program of ["typing_timer", "effects_demo"]) {
    const times = [];
    for (let i = 0; i < kLoads; ++i) {
      const page = await openProgram(session, program);
      await page.waitForFunction(() => window.consolePage.firstPaint !== null);
      times.push(await page.evaluate(() => window.consolePage.firstPaint));
      await page.close();
    }
    rows.push([program, fixed(median(times)), fixed(Math.max(...times))]);
  }
  printTable(`Page load to the first painted screen, ms (${kLoads} loads each, served from 127.0.0.1)`,
    ["program", "median", "slowest"], rows);
}

// The first Enter to the last write before the program waits at its last prompt.
async function effectsScript(session) {
  const expected = expectedScreens("effects_demo", "\r\r");
  const rows = [];
  for (let run = 1; run <= 3; ++run) {
    const page = await openProgram(session, "effects_demo");
    await waitForScreen(page, expected.firstPrompt);
    await page.evaluate(() => {
      const counts = window.consolePage;
      const marks = {};
      window.scriptMarks = marks;
      const write = window.terminal.write.bind(window.terminal);
      window.terminal.write = (data, callback) => {
        marks.lastWrite = performance.now();
        write(data, callback);
      };
      document.addEventListener("keydown", () => {
        marks.enter ??= performance.now();
        marks.writesAtEnter ??= counts.writes;
        marks.rendersAtEnter ??= counts.renders;
      }, { capture: true });
    });
    await page.press("Enter");
    await waitForScreen(page, expected.finalPrompt);
    const s = await page.evaluate(() => ({
      ...window.scriptMarks,
      writes: window.consolePage.writes,
      renders: window.consolePage.renders,
    }));
    const wall = s.lastWrite - s.enter;
    rows.push([run, fixed(wall), fixed(wall - expected.pausesMs), `${fixed((100 * (wall - expected.pausesMs)) / expected.pausesMs, 2)} %`,
      s.writes - s.writesAtEnter, s.renders - s.rendersAtEnter]);
    await page.close();
  }
  printTable(`effects_demo in the browser: the first Enter to the last prompt written, against its ${expected.pausesMs} ms of pauses`
    + " (the terminal's: the effects_demo section above)",
    ["run", "wall ms", "over ms", "over", "frames drawn", "frames shown"], rows);
  console.log("    frames drawn: the program's writes to the widget; shown: the widget's repaints, at most one a display frame (60 Hz)");
}

const engines = process.env.WEB_ENGINES ? process.env.WEB_ENGINES.split(/\s+/).filter(Boolean) : kEngines;

console.log("\n=== browser edition ===");
siteSizes();
for (const engineName of engines) {
  console.log(`\n  -- ${engineName}`);
  try {
    const session = await startBrowser({ engineName });
    try {
      await firstPaints(session);
      await effectsScript(session);
    } finally {
      await session.close();
    }
  } catch (error) {
    console.log(`    (${engineName}'s figures did not finish: ${error.message})`);
  }
}
