// typing_timer in headless Chromium: every cell of the screens the terminal
// tests expect, at the first wait, after typing and at the end.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { expectedScreens, exitCode, openProgram, rowText, startBrowser, waitForScreen } from "./browser.mjs";

let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

// The four numbers of the result line on row 9.
async function shownElapsed(page) {
  const numbers = (await rowText(page, 9)).match(/\d+/g) ?? [];
  assert.equal(numbers.length, 4, `row 9: ${await rowText(page, 9)}`);
  return numbers.map(Number);
}

test("typing with Polish letters and Backspace, then Enter: every screen exact, exit 0", async () => {
  // The program reads its clock once its first line is written, before
  // openProgram resolves (a WebDriver round trip later, in WebKit).
  const started = Date.now();
  const page = await openProgram(session, "typing_timer");
  await waitForScreen(page, expectedScreens("typing_timer", "field", ""), "the first wait");
  // Each case: what is typed, then the field it leaves.
  const steps = [
    { type: "Zażółć", field: "Zażółć" },
    { press: ["Backspace", "Backspace"], field: "Zażó" },
    { type: "ł gęś", field: "Zażół gęś" },
    { type: "ŹŻ!", field: "Zażół gęśŹ" }, // the eleventh and twelfth keys are ignored
  ];
  for (const step of steps) {
    if (step.type) await page.type(step.type);
    for (const key of step.press ?? []) await page.press(key);
    await waitForScreen(page, expectedScreens("typing_timer", "field", step.field), `after "${step.field}"`);
  }
  await page.press("Enter");
  assert.equal(await exitCode(page), 0);
  const [hours, minutes, seconds, hundredths] = await shownElapsed(page);
  const total = ((hours * 60 + minutes) * 60 + seconds) * 100 + hundredths;
  // Thirteen clicks of 40 ms at least, and no more than the wall time.
  assert.ok(total >= 13 * 4 - 1 && total <= (Date.now() - started) / 10 + 1, `took ${total} hundredths`);
  const final = expectedScreens("typing_timer", "final", "Zażół gęśŹ", hours, minutes, seconds, hundredths);
  await waitForScreen(page, final, "the end");
  assert.match(await page.text("#status"), /exit code 0/);
  assert.deepEqual(await page.errors(), []);
});

test("Ctrl+C at a key wait: ^C and a line end after the field, exit 255", async () => {
  const page = await openProgram(session, "typing_timer");
  await page.type("ab");
  await waitForScreen(page, expectedScreens("typing_timer", "field", "ab"));
  await page.press("Control+c");
  assert.equal(await exitCode(page), 255);
  await waitForScreen(page, expectedScreens("typing_timer", "break", "ab"), "after the break");
});

test("keys typed ahead while clicks play are all read, in order", async () => {
  const page = await openProgram(session, "typing_timer");
  await waitForScreen(page, expectedScreens("typing_timer", "field", ""));
  // Ten keys and Enter in one go: nine of them come while a click sounds.
  await page.evaluate(() => window.terminal.input("qwertyuiop\r"));
  assert.equal(await exitCode(page), 0);
  const [hours, minutes, seconds, hundredths] = await shownElapsed(page);
  await waitForScreen(page, expectedScreens("typing_timer", "final", "qwertyuiop", hours, minutes, seconds, hundredths));
});

test("run again: the program starts afresh on the same page, the keys typed after the end dropped", async () => {
  const page = await openProgram(session, "typing_timer");
  await page.type("x\r");
  assert.equal(await exitCode(page), 0);
  // Typed while nothing runs, Enter among them: the next run must not read them.
  await page.type("zz\rq");
  await page.click("#run-again");
  await waitForScreen(page, expectedScreens("typing_timer", "field", ""), "the first wait again");
  assert.equal(await page.evaluate(() => document.documentElement.dataset.exitCode), undefined);
  await page.type("ok");
  await waitForScreen(page, expectedScreens("typing_timer", "field", "ok"), "the new run's field");
  await page.press("Enter");
  assert.equal(await exitCode(page), 0);
  const [hours, minutes, seconds, hundredths] = await shownElapsed(page);
  const final = expectedScreens("typing_timer", "final", "ok", hours, minutes, seconds, hundredths);
  await waitForScreen(page, final, "the new run's end");
  assert.deepEqual(await page.errors(), []);
});

test("function keys and Alt+letter reach the program, each as 0 and its scan code", async () => {
  const page = await openProgram(session, "typing_timer");
  await waitForScreen(page, expectedScreens("typing_timer", "field", ""));
  await page.evaluate(() => {
    window.notReloaded = true;
  });
  // The widget takes them from the browser (F5 would reload the page, F1
  // open help, Alt+F the menu). Each comes as 0
  // and then its scan code, which the field takes as a character: F5 63
  // "?", F1 59 ";", Alt+F 33 "!", F12 134 "ć".
  for (const key of ["F5", "F1", "Alt+f", "F12"]) await page.press(key);
  await page.type("a");
  await waitForScreen(page, expectedScreens("typing_timer", "field", "?;!ća"));
  assert.equal(await page.evaluate(() => window.notReloaded), true);
});
