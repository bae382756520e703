// Figures of the browser edition, printed (nothing is asserted): page load
// to the first painted screen, the site's size, effects_demo's script wall
// time over its pauses, frames drawn against frames the widget showed.
//   SITE_DIR=build-web/site EXPECTED_SCREENS=build-gcc/tests/expected_screens \
//     node bench/web_figures.mjs

import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { gzipSync } from "node:zlib";
import { differences, expectedScreens, openProgram, readScreen, startBrowser, waitForScreen } from "../tests/web/browser.mjs";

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
    await page.keyboard.press("Enter");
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

// Runs in the page: types both of effects_demo's Enters at its first prompt,
// the second ahead for the last prompt, and resolves once the program has
// ended with the time from the keys to its last prompt. That prompt takes the
// key typed ahead at once, so the program's last write comes right after the
// end of its last pause. Nothing reaches into the page meanwhile.
async function scriptInPage() {
  const terminal = window.terminal;
  const write = terminal.write.bind(terminal);
  let lastWrite = null;
  terminal.write = (data, callback) => {
    lastWrite = performance.now();
    write(data, callback);
  };
  const ended = new Promise((resolve) => {
    const watch = new MutationObserver(() => {
      if (document.documentElement.dataset.exitCode === undefined) return;
      watch.disconnect();
      resolve();
    });
    watch.observe(document.documentElement, { attributes: true });
  });
  const keys = performance.now();
  terminal.input("\r\r");
  await ended;
  terminal.write = write;
  return lastWrite - keys;
}

// effects_demo's script, its wall time against its pauses, timed inside the
// page from the Enter to the last prompt.
async function scriptPauses(session) {
  const expected = expectedScreens("effects_demo", "\r\r");
  const rows = [];
  const overs = [];
  for (let run = 1; run <= 5; ++run) {
    const page = await openProgram(session, "effects_demo");
    await waitForScreen(page, expected.firstPrompt);
    const wall = await page.evaluate(scriptInPage);
    const wrong = differences(await readScreen(page), expected.end);
    const over = wall - expected.pausesMs;
    overs.push(over);
    rows.push([run, fixed(wall), fixed(over), `${fixed((100 * over) / expected.pausesMs, 2)} %`, wrong ? "wrong" : "exact"]);
    await page.close();
  }
  rows.push(["median", "", fixed(median(overs)), `${fixed((100 * median(overs)) / expected.pausesMs, 2)} %`, ""]);
  printTable(`effects_demo's script timed in the page: the Enter to the last prompt, against its ${expected.pausesMs} ms of pauses`
    + " (goal: within 0.5 %)", ["run", "wall ms", "over ms", "over", "end screen"], rows);
}

// Runs in the page: how late each of `count` waits of each length ends, for
// the page's own waits and for plain timers; a negative figure ended early.
async function waitEndsInPage({ lengths, count }) {
  const { PageTimer } = await import("./page_timer.js");
  const timer = new PageTimer();
  const ways = {
    "page wait": (ms, done) => timer.callAt(performance.now() + ms, done),
    setTimeout: (ms, done) => setTimeout(done, ms),
  };
  const figures = [];
  for (const [way, start] of Object.entries(ways)) {
    for (const ms of lengths) {
      const lates = [];
      for (let i = 0; i < count; ++i) {
        const from = performance.now();
        await new Promise((done) => start(ms, done));
        lates.push(performance.now() - from - ms);
      }
      figures.push({ way, ms, lates });
    }
  }
  return figures;
}

async function waitEnds(session) {
  const count = 30;
  const page = await openProgram(session, "effects_demo");
  const figures = await page.evaluate(waitEndsInPage, { lengths: [1, 10, 15, 30, 50], count });
  await page.close();
  const rows = figures.map(({ way, ms, lates }) => [way, ms, fixed(Math.min(...lates), 2), fixed(median(lates), 2), fixed(Math.max(...lates), 2)]);
  printTable(`A wait's end after its length, ms (${count} waits each, timed in the page, at effects_demo's first prompt)`,
    ["wait", "length", "earliest", "median", "latest"], rows);
}

console.log("\n=== browser edition (headless Chromium) ===");
siteSizes();
const session = await startBrowser();
try {
  await firstPaints(session);
  await effectsScript(session);
  await scriptPauses(session);
  await waitEnds(session);
} finally {
  await session.close();
}
