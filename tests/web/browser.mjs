// The browser tests' driver: the site served on 127.0.0.1, Debian's chromium
// headless through playwright-core, the screen read cell by cell from the
// xterm.js buffer, and the expected screens from the C++ tool the
// pseudo-terminal tests share theirs with.
//   SITE_DIR           the built site (build-web/site)
//   EXPECTED_SCREENS   the expected_screens tool of a native build

import { execFileSync } from "node:child_process";
import { chromium } from "playwright-core";
import { serveSite } from "../../tools/serve_site.mjs";

export const kTimeout = 20000;

function required(name) {
  const value = process.env[name];
  if (!value) throw new Error(`${name} is not set (see tests/web/browser.mjs)`);
  return value;
}

// The expected screen (or screens) for the arguments of expected_screens.
export function expectedScreens(...args) {
  return JSON.parse(execFileSync(required("EXPECTED_SCREENS"), args, { encoding: "utf8" }));
}

export function chromiumPath() {
  return execFileSync("sh", ["-c", "command -v chromium"], { encoding: "utf8" }).trim();
}

// One browser and one server for a test file. Unless `gestureForSound`,
// audio runs without a gesture, so the tests can listen from the start.
export async function startBrowser({ gestureForSound = false } = {}) {
  const { server, url } = await serveSite(required("SITE_DIR"));
  const browser = await chromium.launch({
    executablePath: chromiumPath(),
    args: gestureForSound ? [] : ["--autoplay-policy=no-user-gesture-required"],
  });
  return {
    url,
    browser,
    async close() {
      await browser.close();
      server.close();
    },
  };
}

// A page with `program` started: resolves once its first screen is written.
// `device`: the page's viewport, touch and mobile emulation, if not a desktop's.
export async function openProgram(session, program, device = {}) {
  const page = await session.browser.newPage({ viewport: { width: 1024, height: 640 }, ...device });
  const errors = [];
  page.on("pageerror", (error) => errors.push(error.message));
  page.errors = errors;
  await page.addInitScript({ content: `window.readPcScreen = ${readScreenInPage.toString()};` });
  await page.goto(`${session.url}${program}.html`);
  await page.waitForFunction(() => window.consolePage && window.consolePage.writes > 0, null, {
    timeout: kTimeout,
  });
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
    await page.waitForFunction(
      (want) => {
        const shown = window.readPcScreen();
        if (shown.cursor.column !== want.cursor.column || shown.cursor.row !== want.cursor.row) return false;
        return shown.rows.every((row, y) => row.every((cell, x) => cell.every((v, i) => v === want.rows[y][x][i])));
      },
      expected,
      { timeout: kTimeout, polling: 20 },
    );
  } catch (error) {
    if (!String(error).includes("Timeout")) throw error;
    throw new Error(`${what} differs:\n${differences(await readScreen(page), expected)}`);
  }
}

// Resolves with the exit code the page reports when the program ends.
export async function exitCode(page) {
  await page.waitForFunction(() => document.documentElement.dataset.exitCode !== undefined, null, {
    timeout: kTimeout,
  });
  return Number(await page.evaluate(() => document.documentElement.dataset.exitCode));
}

// The text of row `row` (1-25) as shown.
export async function rowText(page, row) {
  const screen = await readScreen(page);
  return screen.rows[row - 1].map((cell) => cell[0]).join("");
}
