// effects_demo in headless Chromium: the whole script with the screens the
// terminal tests expect, cell by cell in the PC's colours, and the break.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { expectedScreens, exitCode, openProgram, readScreen, startBrowser, waitForScreen } from "./browser.mjs";

let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

test("the whole script: first prompt, last prompt and end exact, exit 0", async () => {
  const expected = expectedScreens("effects_demo", "\r\r");
  const page = await openProgram(session, "effects_demo");
  await waitForScreen(page, expected.firstPrompt, "the first prompt");
  await page.press("Enter");
  await waitForScreen(page, expected.finalPrompt, "the last prompt");
  await page.press("Enter");
  assert.equal(await exitCode(page), expected.exitCode);
  await waitForScreen(page, expected.end, "the end");
  assert.deepEqual(await page.errors(), []);
});

test("Ctrl+C at the first prompt: ^C after it, exit 255", async () => {
  const expected = expectedScreens("effects_demo", "\x03");
  const page = await openProgram(session, "effects_demo");
  await waitForScreen(page, expected.firstPrompt, "the first prompt");
  await page.press("Control+c");
  assert.equal(await exitCode(page), 255);
  assert.equal(expected.exitCode, 255);
  await waitForScreen(page, expected.end, "after the break");
});

test("Ctrl+C mid-animation ends the script at once with ^C, exit 255", async () => {
  const expected = expectedScreens("effects_demo", "\r\r");
  const page = await openProgram(session, "effects_demo");
  await waitForScreen(page, expected.firstPrompt, "the first prompt");
  await page.press("Enter");
  // Some frames into the script, which shows about 200 in all.
  const writes = await page.evaluate(() => window.consolePage.writes);
  await page.waitForFunction((from) => window.consolePage.writes >= from + 20, writes);
  await page.press("Control+c");
  assert.equal(await exitCode(page), 255);
  const screen = await readScreen(page);
  assert.equal(screen.cursor.column, 1);
  const rowAbove = screen.rows[screen.cursor.row - 2].map((cell) => cell[0]).join("");
  assert.match(rowAbove, /\^C/);
  const finalPromptShown = screen.rows[24].map((cell) => cell[0]).join("");
  const finalPrompt = expected.finalPrompt.rows[24].map((cell) => cell[0]).join("");
  assert.notEqual(finalPromptShown, finalPrompt, "the script ran to its end");
});

// Runs in the page: keeps the page's thread busy 40 ms of every 50, as a
// slow machine's repaints might, types both Enters, and resolves once the
// program has ended with the time from the keys to the end.
async function busyPageScript() {
  const busy = setInterval(() => {
    const until = performance.now() + 40;
    while (performance.now() < until);
  }, 50);
  const ended = new Promise((resolve) => {
    const watch = new MutationObserver(() => {
      if (document.documentElement.dataset.exitCode === undefined) return;
      watch.disconnect();
      resolve();
    });
    watch.observe(document.documentElement, { attributes: true });
  });
  const keys = performance.now();
  window.terminal.input("\r\r");
  await ended;
  clearInterval(busy);
  return performance.now() - keys;
}

test("a page thread kept busy holds none of the program's pauses up", async () => {
  const expected = expectedScreens("effects_demo", "\r\r");
  const page = await openProgram(session, "effects_demo");
  await waitForScreen(page, expected.firstPrompt, "the first prompt");
  const wall = await page.evaluate(busyPageScript);
  // The page shows each frame once it is free again, but the pauses run on:
  // the script ends a few of those 40 ms after its pauses, not one for each.
  const overMs = wall - expected.pausesMs;
  assert.ok(overMs < 0.1 * expected.pausesMs, `the script took ${Math.round(overMs)} ms over its ${expected.pausesMs} ms of pauses`);
  assert.equal(await exitCode(page), expected.exitCode);
  await waitForScreen(page, expected.end, "the end");
});
