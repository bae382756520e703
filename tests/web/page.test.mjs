// The page around a program in headless Chromium: the grid following the
// window's size.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { kTimeout, OpenProgram, StartBrowser } from "./browser.mjs";

let session;
before(async () => {
  session = await StartBrowser();
});
after(async () => {
  await session?.close();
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
  const page = await OpenProgram(session, "typing_timer");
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
  assert.deepEqual(page.errors, []);
});
