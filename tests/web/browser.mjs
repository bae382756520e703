// The browser tests' driver: the site served on 127.0.0.1, one browser
// engine (engines.mjs) with pages that read the screen cell by cell from the
// xterm.js buffer, and the expected screens from the C++ tool the
// pseudo-terminal tests share theirs with.
//   SITE_DIR           the built site (build-web/site)
//   EXPECTED_SCREENS   the expected_screens tool of a native build
//   BROWSER_ENGINE     chromium (the default), firefox or webkit

import { execFileSync } from "node:child_process";
import { serveSite } from "../../tools/serve_site.mjs";
import { launch } from "./engines.mjs";

export const kTimeout = 20000;

export const engine = process.env.BROWSER_ENGINE || "chromium";

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (see tests/web/browser.mjs)`);
  return value;
}

// The expected screen (or screens) for the arguments of expected_screens.
export function expectedScreens(...args) {
  return JSON.parse(execFileSync(required("EXPECTED_SCREENS"), args, { encoding: "utf8" }));
}

// `fn(arg)` as an expression the page evaluates; `fn` must not close over
// anything outside itself.
const call = (fn, arg) => `(${fn.toString()})(${arg === undefined ? "" : JSON.stringify(arg)})`;

// Installed in each page once it has loaded: the screen reader, the timer
// the page had (tests may slow the page's own), and what the page reports
// as going wrong.
function installHelpersInPage(readScreen) {
  window.readPcScreen = eval(`(${readScreen})`);
  window.driverTimers = { setTimeout: window.setTimeout.bind(window) };
  window.driverErrors = [];
  window.driverConsoleErrors = [];
  window.addEventListener("error", (event) => window.driverErrors.push(String(event.message)));
  window.addEventListener("unhandledrejection", (event) => window.driverErrors.push(String(event.reason)));
  const consoleError = console.error.bind(console);
  console.error = (...args) => {
    window.driverConsoleErrors.push(args.map(String).join(" "));
    consoleError(...args);
  };
}

// Runs in the page: resolves true once `predicate(arg)` holds, false when
// it has not within `timeout` ms.
function pollInPage({ predicate, arg, timeout, polling }) {
  const holds = eval(`(${predicate})`);
  const deadline = performance.now() + timeout;
  return new Promise((resolve, reject) => {
    const check = () => {
      try {
        if (holds(arg)) return resolve(true);
      } catch (error) {
        return reject(error);
      }
      if (performance.now() >= deadline) return resolve(false);
      window.driverTimers.setTimeout(check, polling);
    };
    check();
  });
}

// A page as the tests use it, whichever the engine; `native` is the
// driver's own page (engines.mjs).
class Page {
  constructor(page) {
    this.page = page;
    this.native = page.native;
  }
  evaluate(fn, arg) {
    return this.page.evaluate(call(fn, arg));
  }
  // Throws an error that says "Timeout" when `fn(arg)` does not hold in time.
  async waitForFunction(fn, arg, { timeout = kTimeout, polling = 20 } = {}) {
    const held = await this.evaluate(pollInPage, { predicate: fn.toString(), arg, timeout, polling });
    if (!held) throw new Error(`Timeout of ${timeout} ms exceeded waiting for ${fn}`);
  }
  type(text) {
    return this.page.type(text);
  }
  press(key) {
    return this.page.press(key);
  }
  click(selector) {
    return this.page.click(selector);
  }
  title() {
    return this.evaluate(() => document.title);
  }
  text(selector) {
    return this.evaluate((s) => document.querySelector(s).innerText, selector);
  }
  attribute(selector, name) {
    return this.evaluate(([s, n]) => document.querySelector(s).getAttribute(n), [selector, name]);
  }
  setViewportSize(size) {
    return this.page.setViewportSize(size);
  }
  screenshot() {
    return this.page.screenshot();
  }
  // Errors thrown in the page, and what it wrote to console.error.
  async errors() {
    const inPage = await this.evaluate(() => window.driverErrors);
    return [...new Set([...this.page.nativeErrors, ...inPage])];
  }
  consoleErrors() {
    return this.evaluate(() => window.driverConsoleErrors);
  }
  close() {
    return this.page.close();
  }
}

// One browser and one server for a test file, in `engineName` (the one
// BROWSER_ENGINE names unless given). Unless `gestureForSound`, audio runs
// without a gesture, so the tests can listen from the start;
// `glCompositing` as launch() in engines.mjs takes it; `isolated` as
// serveSite takes it.
export async function startBrowser({ gestureForSound = false, engineName = engine, glCompositing = true, isolated = true } = {}) {
  const { server, url } = await serveSite(required("SITE_DIR"), 0, { isolated });
  let browser;
  try {
    browser = await launch(engineName, { gestureForSound, glCompositing });
  } catch (error) {
    server.close();
    throw error;
  }
  return {
    url,
    engine: engineName,
    native: browser.native,
    async newPage(viewport = { width: 1024, height: 640 }) {
      return new Page(await browser.newPage(viewport));
    },
    // A page the test made through `native` (Chromium only).
    adoptPage(nativePage) {
      if (!browser.adoptPage) throw new Error(`${engineName} adopts no page of its own driver`);
      return new Page(browser.adoptPage(nativePage));
    },
    async close() {
      try {
        await browser.close();
      } finally {
        server.close();
      }
    },
  };
}

// A page with `program` started: resolves once its first screen is written.
export async function openProgram(session, program, viewport) {
  return startProgram(session, await session.newPage(viewport), program);
}

// `program` started on `page`, one of the session's.
export async function startProgram(session, page, program) {
  await page.page.goto(`${session.url}${program}.html`);
  await page.evaluate(installHelpersInPage, readScreenInPage.toString());
  await page.waitForFunction(() => window.consolePage && window.consolePage.writes > 0);
  return page;
}

// Runs in the page: the widget's cells as the PC shows them, [glyph,
// foreground, background, blink], and its cursor. The widget's palette is
// the PC's in ANSI order, so ANSI colour n is PC colour kAnsiToPc[n].
function readScreenInPage() {
  const kAnsiToPc = [0, 4, 2, 6, 1, 5, 3, 7, 8, 12, 10, 14, 9, 13, 11, 15];
  const colour = (isDefault, isPalette, value, byDefault) => {
    if (isDefault) return byDefault;
    return isPalette ? kAnsiToPc[value] : `rgb ${value}`;
  };
  const buffer = window.terminal.buffer.active;
  const rows = [];
  for (let y = 0; y < 25; ++y) {
    const line = buffer.getLine(buffer.viewportY + y);
    const row = [];
    for (let x = 0; x < 80; ++x) {
      const cell = line.getCell(x);
      row.push([
        cell.getChars() || " ",
        colour(cell.isFgDefault(), cell.isFgPalette(), cell.getFgColor(), 7),
        colour(cell.isBgDefault(), cell.isBgPalette(), cell.getBgColor(), 0),
        cell.isBlink() !== 0,
      ]);
    }
    rows.push(row);
  }
  return { cursor: { column: buffer.cursorX + 1, row: buffer.cursorY + 1 }, rows };
}

export async function readScreen(page) {
  return page.evaluate(() => window.readPcScreen());
}

// What differs between two screens, a line each; empty when they agree.
export function differences(shown, expected) {
  const lines = [];
  for (let row = 0; row < 25; ++row) {
    for (let column = 0; column < 80; ++column) {
      const a = shown.rows[row][column];
      const b = expected.rows[row][column];
      if (a.some((value, i) => value !== b[i])) {
        lines.push(`row ${row + 1} column ${column + 1}: ${JSON.stringify(a)}, want ${JSON.stringify(b)}`);
      }
    }
  }
  if (shown.cursor.column !== expected.cursor.column || shown.cursor.row !== expected.cursor.row) {
    lines.push(`cursor ${JSON.stringify(shown.cursor)}, want ${JSON.stringify(expected.cursor)}`);
  }
  return lines.slice(0, 20).join("\n");
}

// Waits until the widget shows `expected`; throws with what differs if it
// never does. The widget parses what is written on its own schedule, so the
// page is polled for the screen rather than read once.
export async function waitForScreen(page, expected, what = "the screen") {
  try {
    await page.waitForFunction((want) => {
      const shown = window.readPcScreen();
      if (shown.cursor.column !== want.cursor.column || shown.cursor.row !== want.cursor.row) return false;
      return shown.rows.every((row, y) => row.every((cell, x) => cell.every((v, i) => v === want.rows[y][x][i])));
    }, expected);
  } catch (error) {
    if (!String(error).includes("Timeout")) throw error;
    throw new Error(`${what} differs:\n${differences(await readScreen(page), expected)}`);
  }
}

// Resolves with the exit code the page reports when the program ends.
export async function exitCode(page) {
  await page.waitForFunction(() => document.documentElement.dataset.exitCode !== undefined);
  return Number(await page.evaluate(() => document.documentElement.dataset.exitCode));
}

// The text of row `row` (1-25) as shown.
export async function rowText(page, row) {
  const screen = await readScreen(page);
  return screen.rows[row - 1].map((cell) => cell[0]).join("");
}
