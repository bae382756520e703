// The page around a program in headless Chromium: each program's page, the
// grid following the window's size, and the PC's colours as the widget
// draws them.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { decodePng } from "./helpers.mjs";
import { expectedScreens, kTimeout, openProgram, readScreen, startBrowser, waitForScreen } from "./browser.mjs";

let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

// Each program's page, made from the one template, and the first screen
// that shows its program started.
const kProgramPages = [
  { program: "typing_timer", firstScreen: () => expectedScreens("typing_timer", "field", "") },
  { program: "effects_demo", firstScreen: () => expectedScreens("effects_demo", "\r\r").firstPrompt },
];

test("each program's page bears its name, in the title, the header and what it starts", async () => {
  for (const { program, firstScreen } of kProgramPages) {
    const page = await openProgram(session, program);
    assert.equal(await page.title(), program);
    assert.equal(await page.text("header .name"), program);
    await waitForScreen(page, firstScreen(), `${program}'s first screen`);
    assert.deepEqual(await page.errors(), [], program);
    await page.close();
  }
});

// The widget's font size, the grid's box and the space the page gives it,
// once the widget has drawn a frame since.
function gridLayout(page) {
  return page.evaluate(async () => {
    for (let frame = 0; frame < 2; ++frame) await new Promise((drawn) => requestAnimationFrame(drawn));
    const box = (element) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    const holder = document.getElementById("terminal");
    return {
      fontSize: window.terminal.options.fontSize,
      space: box(holder),
      grid: box(holder.querySelector(".xterm-screen")),
    };
  });
}

test("the font follows the window, smaller and larger: the grid inside its space, nearly filling it", async () => {
  const page = await openProgram(session, "typing_timer");
  let previous = await gridLayout(page);
  // Each case: the window's new size, and whether the font must shrink or grow.
  const steps = [
    { width: 640, height: 400, font: "smaller" },
    { width: 1600, height: 1000, font: "larger" },
    { width: 500, height: 900, font: "smaller" }, // narrow: the width decides
    { width: 1024, height: 640, font: "larger" },
  ];
  for (const { width, height, font } of steps) {
    const what = `at ${width}x${height}`;
    await page.setViewportSize({ width, height });
    try {
      await page.waitForFunction((was) => window.terminal.options.fontSize !== was, previous.fontSize, {
        timeout: kTimeout,
      });
    } catch (error) {
      if (!String(error).includes("Timeout")) throw error;
      assert.fail(`${what}: the font stayed at ${previous.fontSize} px`);
    }
    const now = await gridLayout(page);
    const sizes = `${what}: ${now.fontSize} px after ${previous.fontSize}`;
    assert.ok(font === "smaller" ? now.fontSize < previous.fontSize : now.fontSize > previous.fontSize, sizes);
    const { grid, space } = now;
    const layout = `${what}: grid ${JSON.stringify(grid)} in ${JSON.stringify(space)}`;
    assert.ok(
      grid.left >= space.left && grid.top >= space.top && grid.right <= space.right && grid.bottom <= space.bottom,
      layout,
    );
    // A whole font size smaller than the largest that fits leaves at most a
    // few per cent of the tighter side free.
    const widthFilled = (grid.right - grid.left) / (space.right - space.left);
    const heightFilled = (grid.bottom - grid.top) / (space.bottom - space.top);
    assert.ok(Math.max(widthFilled, heightFilled) >= 0.85, layout);
    previous = now;
  }
  assert.deepEqual(await page.errors(), []);
});

// Window sizes of desktops and laptops, small to large.
const kWindowSizes = [
  { width: 1024, height: 640 },
  { width: 1280, height: 720 },
  { width: 800, height: 600 },
  { width: 640, height: 480 },
  { width: 1920, height: 1080 },
];

// The boxes of the header, the footer, the grid's space, the grid and its
// first and last rows as drawn, once the widget has drawn a frame since.
function drawnBoxes(page) {
  return page.evaluate(async () => {
    for (let frame = 0; frame < 2; ++frame) await new Promise((drawn) => requestAnimationFrame(drawn));
    const box = (element) => {
      const { left, top, right, bottom } = element.getBoundingClientRect();
      return { left, top, right, bottom };
    };
    const rows = document.querySelectorAll("#terminal .xterm-rows > div");
    return {
      rowsDrawn: rows.length,
      header: box(document.querySelector("header")),
      footer: box(document.querySelector("footer")),
      space: box(document.getElementById("terminal")),
      grid: box(document.querySelector("#terminal .xterm-screen")),
      firstRow: box(rows[0]),
      lastRow: box(rows[rows.length - 1]),
      viewport: { left: 0, top: 0, right: window.innerWidth, bottom: window.innerHeight },
    };
  });
}

// Boxes are laid out in fractions of a pixel; what sticks out by less than
// half of one is not seen.
const kSubPixel = 0.5;
const inside = (inner, outer) =>
  inner.left >= outer.left - kSubPixel && inner.top >= outer.top - kSubPixel &&
  inner.right <= outer.right + kSubPixel && inner.bottom <= outer.bottom + kSubPixel;

test("at every window size the whole 80x25 grid lies inside its space, nothing under the header or the footer", async () => {
  const wrong = [];
  for (const size of kWindowSizes) {
    const page = await openProgram(session, "effects_demo", size);
    await waitForScreen(page, expectedScreens("effects_demo", "\r\r").firstPrompt, "the first prompt");
    const boxes = await drawnBoxes(page);
    const at = `${size.width}x${size.height}`;
    const lines = JSON.stringify(boxes);
    if (boxes.rowsDrawn !== 25) wrong.push(`${at}: ${boxes.rowsDrawn} rows drawn`);
    if (!inside(boxes.grid, boxes.space)) wrong.push(`${at}: the grid outside its space: ${lines}`);
    if (!inside(boxes.lastRow, boxes.space) || !inside(boxes.firstRow, boxes.space)) {
      wrong.push(`${at}: a row drawn outside the grid's space: ${lines}`);
    }
    if (boxes.firstRow.top < boxes.header.bottom - kSubPixel) wrong.push(`${at}: row 1 under the header: ${lines}`);
    if (boxes.lastRow.bottom > boxes.footer.top + kSubPixel) wrong.push(`${at}: row 25 under the footer: ${lines}`);
    if (!inside(boxes.footer, boxes.viewport)) wrong.push(`${at}: the footer outside the window: ${lines}`);
    // The largest whole font size that fits leaves a few per cent free on
    // the tighter side.
    const filled = Math.max(
      (boxes.grid.right - boxes.grid.left) / (boxes.space.right - boxes.space.left),
      (boxes.grid.bottom - boxes.grid.top) / (boxes.space.bottom - boxes.space.top),
    );
    if (filled < 0.9) wrong.push(`${at}: the grid fills ${(100 * filled).toFixed(1)} % of its space: ${lines}`);
    await page.close();
  }
  assert.deepEqual(wrong, []);
});

// The PC's 16 text colours as a VGA draws them, by PC code.
const kPcColours = [
  "#000000", "#0000aa", "#00aa00", "#00aaaa", "#aa0000", "#aa00aa", "#aa5500", "#aaaaaa",
  "#555555", "#5555ff", "#55ff55", "#55ffff", "#ff5555", "#ff55ff", "#ffff55", "#ffffff",
];

test("the widget draws each of the PC's 16 colours, as the screen reader names it, in the PC's own shade", async () => {
  const page = await openProgram(session, "typing_timer");
  await waitForScreen(page, expectedScreens("typing_timer", "field", ""), "the first wait");
  // The screen comparisons hold the program's colours as palette entries;
  // what is left is the shade each entry is drawn in. Row 20 gets two cells
  // on each of the 16 entries as background, between ESC 7 and ESC 8, which
  // keep the program's cursor and colours as they were.
  const row = 20;
  const cells = Array.from({ length: 16 }, (_, entry) => `\x1b[${entry < 8 ? 40 + entry : 92 + entry}m  `).join("");
  await page.evaluate(async (bytes) => {
    await new Promise((written) => window.terminal.write(bytes, written));
    for (let frame = 0; frame < 2; ++frame) await new Promise((drawn) => requestAnimationFrame(drawn));
  }, `\x1b7\x1b[${row};1H${cells}\x1b8`);
  const shown = (await readScreen(page)).rows[row - 1];
  const pcColours = shown.filter((_, column) => column < 32 && column % 2 === 0).map((cell) => cell[2]);
  assert.deepEqual([...pcColours].sort((a, b) => a - b), [...kPcColours.keys()], "each PC colour once");
  const grid = await page.evaluate(() => {
    const { left, top, width, height } = document.querySelector("#terminal .xterm-screen").getBoundingClientRect();
    return { left, top, cellWidth: width / 80, cellHeight: height / 25 };
  });
  const screenshot = decodePng(await page.screenshot());
  const wrong = [];
  for (let entry = 0; entry < 16; ++entry) {
    const pcColour = pcColours[entry];
    const drawn = screenshot.colourAt(
      Math.floor(grid.left + (2 * entry + 1) * grid.cellWidth),
      Math.floor(grid.top + (row - 0.5) * grid.cellHeight),
    );
    const want = kPcColours[pcColour];
    if (drawn !== want) wrong.push(`PC colour ${pcColour} drawn ${drawn}, want ${want}`);
  }
  assert.deepEqual(wrong, []);
});

// Runs in the page: for `ms`, every 25 ms, whether the cursor shows and how
// many animations run; resolves with the shown or hidden phases, each with
// its length, and the most animations seen at once.
async function cursorPhasesInPage(ms) {
  const shows = () => {
    const cursor = document.querySelector("#terminal .xterm-cursor");
    return getComputedStyle(cursor).backgroundColor === "rgb(170, 170, 170)";
  };
  const phases = [];
  let mostAnimations = 0;
  const from = performance.now();
  for (let at = from; at - from < ms; at = performance.now()) {
    mostAnimations = Math.max(mostAnimations, document.getAnimations().length);
    const shown = shows();
    if (phases.at(-1)?.shown !== shown) phases.push({ shown, from: at, ms: 0 });
    phases.at(-1).ms = at - phases.at(-1).from;
    await new Promise((resolve) => setTimeout(resolve, 25));
  }
  return { phases: phases.map(({ shown, ms }) => ({ shown, ms: Math.round(ms) })), mostAnimations, focused: document.hasFocus() };
}

test("the cursor blinks, half a second shown and half hidden, with nothing animated while the program waits", async () => {
  const page = await openProgram(session, "typing_timer");
  await waitForScreen(page, expectedScreens("typing_timer", "field", ""), "the first wait");
  const { phases, mostAnimations, focused } = await page.evaluate(cursorPhasesInPage, 2600);
  // An animation has the browser draw every display frame while it runs.
  assert.equal(mostAnimations, 0, "animations running while the program waits for a key");
  // A page without the focus draws the cursor as a steady outline.
  if (!focused) return;
  const whole = phases.slice(1, -1);
  assert.ok(whole.length >= 3, `whole phases seen: ${JSON.stringify(phases)}`);
  for (const { shown, ms } of whole) {
    assert.ok(ms > 300 && ms < 800, `the cursor ${shown ? "shown" : "hidden"} for ${ms} ms: ${JSON.stringify(phases)}`);
  }
  // Typing shows it at once, as in a terminal.
  await page.type("a");
  await waitForScreen(page, expectedScreens("typing_timer", "field", "a"), "the key typed");
  // The widget's buffer holds the key before the frame that draws it.
  await page.evaluate(async () => {
    for (let frame = 0; frame < 2; ++frame) await new Promise((drawn) => requestAnimationFrame(drawn));
  });
  const afterKey = await page.evaluate(cursorPhasesInPage, 100);
  assert.deepEqual(afterKey.phases.map(({ shown }) => shown), [true], "after a key");
});
