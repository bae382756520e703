// Figures of the browser edition, printed (nothing is asserted): the site's
// size and a page visit's bytes as the site's server compresses them, and in
// each engine page load to the first painted screen (in Chromium also on a
// throttled link) and
// effects_demo's script wall time over its pauses, frames drawn against
// frames the widget showed, and the processor time a program waiting for a
// key costs.
//   SITE_DIR=build-web/site EXPECTED_SCREENS=build-gcc/tests/expected_screens \
//     [WEB_ENGINES="chromium firefox webkit"] node bench/web_figures.mjs

import { readdirSync, readFileSync, statSync } from "node:fs";
import { join } from "node:path";
import { setTimeout as sleep } from "node:timers/promises";
import { gzipSync } from "node:zlib";
import { differences, expectedScreens, kTimeout, openProgram, readScreen, startBrowser, waitForScreen } from "../tests/web/browser.mjs";
import { kEngines } from "../tests/web/engines.mjs";
import { kEncodings, typeOf } from "../tools/serve_site.mjs";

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

const kKiB = 1024;
const kSiteGoalKiB = 160;
const kVisitGoalKiB = 140;
const kFirstScreenGoalMs = 1000;
// Chromium's "slow 4G": the round trip and the speeds, in bytes a second.
const kSlow4g = { latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8 };

// Each file of the site: as it is, gzip -9, brotli, and as the site's server
// sends it to a browser that takes brotli (fonts and pictures as they are).
async function siteSizes() {
  const folder = process.env.SITE_DIR;
  const rows = [];
  const totals = [0, 0, 0, 0];
  for (const name of readdirSync(folder).sort()) {
    const path = join(folder, name);
    if (!statSync(path).isFile()) continue;
    const bytes = readFileSync(path);
    const gzip = gzipSync(bytes, { level: 9 }).length;
    const brotli = (await kEncodings.br(bytes)).length;
    const sizes = [bytes.length, gzip, brotli, typeOf(path).compress ? brotli : bytes.length];
    sizes.forEach((size, i) => (totals[i] += size));
    rows.push([name, ...sizes.map((size) => fixed(size / kKiB))]);
  }
  rows.push(["all", ...totals.map((size) => fixed(size / kKiB))]);
  printTable(`Site size, each file (KiB; goal: the site as served at most ${kSiteGoalKiB} KiB)`,
    ["file", "bytes", "gzip -9", "brotli", "as served"], rows);
}

// A page of `program` opened as a first visit (a fresh context: no cache, no
// connection), with `conditions` (null: the network as it is) emulated
// through Chromium's DevTools protocol, and the browser's own Accept-Encoding
// unless `accept` says otherwise. Resolves once its first screen is painted.
async function visit(session, program, conditions, accept = null) {
  const context = await session.native.newContext({ viewport: { width: 1024, height: 640 } });
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send("Network.enable");
  if (conditions) await cdp.send("Network.emulateNetworkConditions", { offline: false, ...conditions });
  if (accept) await cdp.send("Network.setExtraHTTPHeaders", { headers: { "Accept-Encoding": accept } });
  await page.goto(`${session.url}${program}.html`);
  await page.waitForFunction(() => window.consolePage?.firstPaint != null, null, { timeout: 5 * kTimeout });
  return { page, close: () => context.close() };
}

// The bytes of one visit to each program's page, as Resource Timing counts
// them: each file's body as it came over the wire, and all with headers.
async function pageVisits(session) {
  for (const program of ["typing_timer", "effects_demo"]) {
    const { page, close } = await visit(session, program, null);
    const files = await page.evaluate(() =>
      [...performance.getEntriesByType("navigation"), ...performance.getEntriesByType("resource")].map(
        ({ name, transferSize, encodedBodySize, decodedBodySize }) => ({
          file: new URL(name).pathname.slice(1),
          transferSize,
          encodedBodySize,
          decodedBodySize,
        }),
      ),
    );
    await close();
    const sum = (key) => files.reduce((total, file) => total + file[key], 0);
    const rows = files.map(({ file, encodedBodySize, decodedBodySize }) => [file, fixed(decodedBodySize / kKiB), fixed(encodedBodySize / kKiB)]);
    rows.push(["all", fixed(sum("decodedBodySize") / kKiB), fixed(sum("encodedBodySize") / kKiB)]);
    printTable(`${program}.html, one visit (KiB; goal at most ${kVisitGoalKiB} KiB): ${fixed(sum("transferSize") / kKiB)} KiB`
      + ` with headers, ${files.length} files`, ["file", "bytes", "sent"], rows);
  }
}

// Navigation start to the first painted screen over Chromium's "slow 4G",
// each load a first visit; the server has compressed everything by then.
// Also as from a host that only gzips, and from one that sends all as it is.
async function throttledFirstScreens(session) {
  const loads = 5;
  const hosts = [
    { host: "brotli", accept: null },
    { host: "gzip only", accept: "gzip" },
    { host: "uncompressed", accept: "identity" },
  ];
  const rows = [];
  for (const { host, accept } of hosts) {
    for (const program of ["typing_timer", "effects_demo"]) {
      const times = [];
      for (let i = 0; i < loads; ++i) {
        const { page, close } = await visit(session, program, kSlow4g, accept);
        times.push(await page.evaluate(() => window.consolePage.firstPaint));
        await close();
      }
      rows.push([program, host, fixed(median(times)), fixed(Math.min(...times)), fixed(Math.max(...times))]);
    }
  }
  printTable(`Page load to the first painted screen on "slow 4G" (${kSlow4g.latency} ms round trip,`
    + ` ${(kSlow4g.downloadThroughput * 8) / 1e6} Mbit/s down), ms (${loads} first visits each; goal at most ${kFirstScreenGoalMs} ms)`,
    ["program", "served", "median", "fastest", "slowest"], rows);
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

// The frames drawn and shown from the first Enter to the last prompt's write.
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
    rows.push([run, fixed(s.lastWrite - s.enter), s.writes - s.writesAtEnter, s.renders - s.rendersAtEnter]);
    await page.close();
  }
  // The last prompt is drawn within the script's last pause, so this span
  // leaves that pause out: the script against all its pauses is the next
  // figure.
  printTable("effects_demo in the browser: the first Enter to the last prompt written",
    ["run", "wall ms", "frames drawn", "frames shown"], rows);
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
  // Not the page's empty write that shows the end once the widget has drawn
  // the rest: that comes after the program's end, in a message of its own.
  terminal.write = (data, callback) => {
    if (data.length > 0) lastWrite = performance.now();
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

// How long a visitor reads effects_demo's first prompt before the Enter, in
// the script's figures. A browser goes on working for a while after it has
// loaded a page, on its own threads beside the page's (Chromium's window,
// drawn by a page of its own, takes up to a second of a processor).
const kReadingMs = 2000;

// effects_demo's script, its wall time against its pauses, timed inside the
// page from the Enter to the last prompt, typed `readingMs` after the first
// prompt.
async function scriptPauses(session, { how = "", readingMs = kReadingMs } = {}) {
  const expected = expectedScreens("effects_demo", "\r\r");
  const rows = [];
  const overs = [];
  for (let run = 1; run <= 5; ++run) {
    const page = await openProgram(session, "effects_demo");
    await waitForScreen(page, expected.firstPrompt);
    await sleep(readingMs);
    const wall = await page.evaluate(scriptInPage);
    const wrong = differences(await readScreen(page), expected.end);
    const over = wall - expected.pausesMs;
    overs.push(over);
    rows.push([run, fixed(wall), fixed(over), `${fixed((100 * over) / expected.pausesMs, 2)} %`, wrong ? "wrong" : "exact"]);
    await page.close();
  }
  rows.push(["median", "", fixed(median(overs)), `${fixed((100 * median(overs)) / expected.pausesMs, 2)} %`, ""]);
  const when = readingMs > 0
    ? `the Enter ${readingMs / 1000} s after the first prompt, to the last prompt, against its ${expected.pausesMs} ms of pauses (goal: within 0.5 %)`
    : `the Enter as soon as the first prompt is written, while the browser still works on the page's load, against its ${expected.pausesMs} ms of pauses`;
  printTable(`effects_demo's script timed in the page${how}, ${when}`, ["run", "wall ms", "over ms", "over", "end screen"], rows);
}

// The processor time of the processes this script has started (the browser,
// its driver, its display and sound server), in ms.
function childrenProcessorMs() {
  const clockTicksPerSecond = 100;
  const parents = new Map();
  const times = new Map();
  for (const pid of readdirSync("/proc").filter((name) => /^\d+$/.test(name))) {
    try {
      const stat = readFileSync(`/proc/${pid}/stat`, "utf8");
      const fields = stat.slice(stat.lastIndexOf(")") + 2).split(" ");
      parents.set(pid, fields[1]);
      times.set(pid, ((Number(fields[11]) + Number(fields[12])) * 1000) / clockTicksPerSecond);
    } catch {
      // gone meanwhile
    }
  }
  const ours = (pid) => {
    for (let at = parents.get(pid); at && at !== "0"; at = parents.get(at)) if (at === String(process.pid)) return true;
    return false;
  };
  return [...times].filter(([pid]) => ours(pid)).reduce((total, [, ms]) => total + ms, 0);
}

// What a program waiting for a key costs the machine: the processor time of
// the browser and all it runs, a second, with typing_timer at its prompt.
async function waitingCost(session) {
  const seconds = 5;
  const page = await openProgram(session, "typing_timer");
  await sleep(kReadingMs);
  const from = childrenProcessorMs();
  await sleep(seconds * 1000);
  const perSecond = (childrenProcessorMs() - from) / seconds;
  await page.close();
  printTable("typing_timer waiting for a key, its cursor blinking: the browser's processor time (and its display's and sound"
    + ` server's), over ${seconds} s`, ["ms a second", "of one processor"], [[fixed(perSecond), `${fixed(perSecond / 10)} %`]]);
}

// Runs in the page: how late each of `count` waits of each length ends, for
// the page's own waits and for plain timers, on a worker of the page as the
// program's waits are; a negative figure ended early.
async function waitEndsInPage({ lengths, count }) {
  const timerUrl = new URL("page_timer.js", location.href).href;
  const source = `
    const { PageTimer } = await import(${JSON.stringify(timerUrl)});
    const timer = new PageTimer();
    const ways = {
      "page wait": (ms, done) => timer.callAt(performance.now() + ms, done),
      setTimeout: (ms, done) => setTimeout(done, ms),
    };
    const figures = [];
    for (const [way, start] of Object.entries(ways)) {
      for (const ms of ${JSON.stringify(lengths)}) {
        const lates = [];
        for (let i = 0; i < ${count}; ++i) {
          const from = performance.now();
          await new Promise((done) => start(ms, done));
          lates.push(performance.now() - from - ms);
        }
        figures.push({ way, ms, lates });
      }
    }
    postMessage(figures);`;
  const worker = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })), { type: "module" });
  const figures = await new Promise((resolve, reject) => {
    worker.onmessage = ({ data }) => resolve(data);
    worker.onerror = (event) => reject(new Error(event.message));
  });
  worker.terminate();
  return figures;
}

async function waitEnds(session) {
  const count = 30;
  const page = await openProgram(session, "effects_demo");
  const figures = await page.evaluate(waitEndsInPage, { lengths: [1, 10, 15, 30, 50], count });
  await page.close();
  const rows = figures.map(({ way, ms, lates }) => [way, ms, fixed(Math.min(...lates), 2), fixed(median(lates), 2), fixed(Math.max(...lates), 2)]);
  printTable(`A wait's end after its length, ms (${count} waits each, timed on a worker of the page, as the program's are, at effects_demo's first prompt)`,
    ["wait", "length", "earliest", "median", "latest"], rows);
}

const engines = process.env.WEB_ENGINES ? process.env.WEB_ENGINES.split(/\s+/).filter(Boolean) : kEngines;

console.log("\n=== browser edition ===");
await siteSizes();
for (const engineName of engines) {
  console.log(`\n  -- ${engineName}`);
  try {
    const session = await startBrowser({ engineName });
    try {
      // The bytes and the throttled link through Chromium's DevTools protocol.
      if (engineName === "chromium") await pageVisits(session);
      await firstPaints(session);
      if (engineName === "chromium") await throttledFirstScreens(session);
      await effectsScript(session);
      await scriptPauses(session);
      await scriptPauses(session, { readingMs: 0 });
      await waitingCost(session);
      await waitEnds(session);
    } finally {
      await session.close();
    }
  } catch (error) {
    console.log(`    (${engineName}'s figures did not finish: ${error.message})`);
  }
}

// GL compositing runs here, with no GPU, emulated on the processor, which
// at each frame takes both cores of a two-core machine; a machine with a GPU
// composites there. The script's pauses once more, composited without GL.
for (const engineName of engines.filter((name) => name !== "firefox")) {
  try {
    const session = await startBrowser({ engineName, glCompositing: false });
    try {
      await scriptPauses(session, { how: ` (${engineName} without GL compositing)` });
    } finally {
      await session.close();
    }
  } catch (error) {
    console.log(`    (${engineName}'s figures without GL compositing did not finish: ${error.message})`);
  }
}

// A host that does not send the isolation headers (tools/serve_site.mjs)
// leaves the page's clock coarse, and each pause a step or two longer, so
// that none ends early. The script's pauses once more, served so.
for (const engineName of engines) {
  try {
    const session = await startBrowser({ engineName, isolated: false });
    try {
      await scriptPauses(session, { how: ` (${engineName}, the site served without the isolation headers)` });
    } finally {
      await session.close();
    }
  } catch (error) {
    console.log(`    (${engineName}'s figures without the isolation headers did not finish: ${error.message})`);
  }
}
