// Both programs on a phone, in Chromium's mobile emulation: the bar of the
// keys a soft keyboard lacks, tapped; text entered as a soft keyboard enters
// it (an input event, no key event); the grid as large as the screen allows.
// Only Chromium's driver emulates a phone (touch, a mobile viewport and its
// pixel ratio), through Playwright's own page; the other engines skip these.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import {
  engine, expectedScreens, exitCode, kTimeout, rowText, startBrowser, startProgram, waitForScreen,
} from "./browser.mjs";

const skip = engine !== "chromium" && `no phone emulation in ${engine}`;

let session;
before(async () => {
  if (!skip) session = await startBrowser();
});
after(async () => {
  await session?.close();
});

const kPhone = { isMobile: true, hasTouch: true, deviceScaleFactor: 3 };
const kDevices = {
  desktop: { viewport: { width: 1024, height: 640 } },
  upright: { ...kPhone, viewport: { width: 390, height: 844 } },
  sideways: { ...kPhone, viewport: { width: 844, height: 390 } },
  "small, sideways": { ...kPhone, viewport: { width: 640, height: 360 } },
};

// `program` started on a page held as `device` is.
async function openOn(program, device) {
  return startProgram(session, session.adoptPage(await session.native.newPage(kDevices[device])), program);
}

function tapKey(page, label) {
  return page.native.getByRole("button", { name: label, exact: true }).tap();
}

// The soft keyboard comes up for the widget's text area, which takes the
// grid's taps; its letters arrive as input events.
async function enterText(page, text) {
  await page.native.locator("#terminal .xterm-screen").tap();
  await page.native.keyboard.insertText(text);
}

// The boxes of the page's parts, once the widget has drawn a frame since.
function pageLayout(page) {
  return page.evaluate(async () => {
    for (let frame = 0; frame < 2; ++frame) await new Promise((drawn) => requestAnimationFrame(drawn));
    const box = (element) => {
      const { left, top, right, bottom, width, height } = element.getBoundingClientRect();
      return { left, top, right, bottom, width, height };
    };
    const keys = document.getElementById("keys");
    return {
      screen: { left: 0, top: 0, right: innerWidth, bottom: innerHeight, width: innerWidth, height: innerHeight },
      grid: box(document.querySelector("#terminal .xterm-screen")),
      header: box(document.querySelector("header")),
      footer: box(document.querySelector("footer")),
      barShown: keys.checkVisibility(),
      keys: [...keys.querySelectorAll("button")].map((button) => ({ label: button.textContent, ...box(button) })),
    };
  });
}

const inside = (inner, outer) =>
  inner.left >= outer.left && inner.top >= outer.top && inner.right <= outer.right && inner.bottom <= outer.bottom;
const overlap = (a, b) => a.left < b.right && b.left < a.right && a.top < b.bottom && b.top < a.bottom;

// The bar shown on a touch screen only; on a phone the keys and the grid
// inside the screen, apart, and the grid as large as the screen allows: of
// the side of the screen that decides, it fills at least `filled`.
async function checkLayout(page, what, touch, filled) {
  const { screen, grid, header, footer, barShown, keys } = await pageLayout(page);
  what = `${what} ${screen.width}x${screen.height}`;
  assert.equal(barShown, touch, `${what}: the bar shown`);
  assert.ok(inside(grid, screen), `${what}: grid ${JSON.stringify(grid)}`);
  for (const [part, box] of Object.entries({ header, footer })) {
    assert.ok(!overlap(grid, box), `${what}: the grid under the ${part}`);
  }
  if (!touch) return;
  for (const key of keys) {
    assert.ok(inside(key, screen), `${what}: ${key.label} ${JSON.stringify(key)} off the screen`);
    assert.ok(!overlap(key, grid), `${what}: ${key.label} over the grid`);
  }
  const fills = Math.max(grid.width / screen.width, grid.height / screen.height);
  assert.ok(fills >= filled, `${what}: the grid ${grid.width}x${grid.height} fills ${fills.toFixed(2)}`);
}

// Each device, and how much of the deciding side the grid fills there. On
// a small phone held sideways the column beside the grid takes a larger share.
const kLayouts = [
  { device: "desktop", filled: 0 },
  { device: "upright", filled: 0.9 },
  { device: "sideways", filled: 0.9 },
  { device: "small, sideways", filled: 0.65 },
];

test("the key bar shows on a touch screen only; on a phone the keys and the grid fit, the grid as large as it can be", { skip }, async () => {
  for (const { device, filled } of kLayouts) {
    const page = await openOn("typing_timer", device);
    await checkLayout(page, device, kDevices[device].hasTouch === true, filled);
    assert.deepEqual(await page.errors(), [], device);
    await page.close();
  }
  // Turned on its side while the program runs.
  const page = await openOn("typing_timer", "upright");
  const upright = await page.evaluate(() => window.terminal.options.fontSize);
  await page.setViewportSize(kDevices.sideways.viewport);
  await page.waitForFunction((was) => window.terminal.options.fontSize > was, upright, { timeout: kTimeout });
  await checkLayout(page, "turned sideways", true, 0.9);
  assert.deepEqual(await page.errors(), []);
  await page.close();
});

test("each key on the bar sends the bytes its real key sends, the break as Ctrl+C sends it", { skip }, async () => {
  const page = await openOn("typing_timer", "upright");
  await page.evaluate(() => {
    window.sent = [];
    window.terminal.onData((text) => window.sent.push(text));
  });
  const taken = () =>
    page.evaluate(() => {
      const text = window.sent.join("");
      window.sent = [];
      return [...text].map((c) => c.codePointAt(0).toString(16).padStart(2, "0")).join(" ");
    });
  const keys = [
    ["Ctrl+Break", "Control+c"],
    ["Esc", "Escape"],
    ["Tab", "Tab"],
    ["Backspace", "Backspace"],
    ["Enter", "Enter"],
    ...Array.from({ length: 12 }, (_, n) => [`F${n + 1}`, `F${n + 1}`]),
  ];
  for (const [label, realKey] of keys) {
    await tapKey(page, label);
    const fromBar = await taken();
    await page.evaluate(() => window.terminal.focus());
    await page.press(realKey);
    const fromKey = await taken();
    assert.notEqual(fromKey, "", realKey);
    assert.equal(fromBar, fromKey, label);
  }
  assert.deepEqual(await page.errors(), []);
  await page.close();
});

test("a tap on the bar leaves the focus where it was: the soft keyboard stays up, or stays down", { skip }, async () => {
  const page = await openOn("typing_timer", "upright");
  const focused = () => page.evaluate(() => document.activeElement.className || document.activeElement.tagName);
  await enterText(page, "a");
  assert.equal(await focused(), "xterm-helper-textarea", "after a tap on the grid");
  await tapKey(page, "Esc");
  assert.equal(await focused(), "xterm-helper-textarea", "up: after a tap on Esc");
  await page.evaluate(() => document.activeElement.blur());
  await tapKey(page, "Tab");
  assert.equal(await focused(), "BODY", "down: after a tap on Tab");
  assert.deepEqual(await page.errors(), []);
  await page.close();
});

// Each case: a program, how it is held, the taps and text that run it, and
// how it must end.
const kRuns = [
  {
    program: "typing_timer",
    device: "upright",
    steps: [{ text: "Zażółć" }, { tap: "Backspace" }, { tap: "Backspace" }, { text: "ł" }, { tap: "Enter" }],
    exitCode: 0,
    end: async (page) => {
      const elapsed = (await rowText(page, 9)).match(/\d+/g).map(Number);
      return expectedScreens("typing_timer", "final", "Zażół", ...elapsed);
    },
  },
  {
    program: "typing_timer",
    device: "small, sideways",
    steps: [{ text: "ab" }, { tap: "Ctrl+Break" }],
    exitCode: 255,
    end: () => expectedScreens("typing_timer", "break", "ab"),
  },
  {
    program: "effects_demo",
    device: "sideways",
    steps: [{ tap: "Enter" }, { screen: (expected) => expected.finalPrompt }, { tap: "Enter" }],
    exitCode: 0,
    end: () => expectedScreens("effects_demo", "\r\r").end,
  },
  {
    program: "effects_demo",
    device: "upright",
    steps: [{ tap: "Ctrl+Break" }],
    exitCode: 255,
    end: () => expectedScreens("effects_demo", "\x03").end,
  },
];

test("with no keyboard, both programs run to their end and break, upright and sideways, and run again", { skip }, async () => {
  for (const run of kRuns) {
    const steps = run.steps.map((step) => step.tap ?? step.text ?? "a screen").join(", ");
    const what = `${run.program} ${run.device}, ${steps}`;
    const page = await openOn(run.program, run.device);
    const script = run.program === "effects_demo" ? expectedScreens("effects_demo", "\r\r") : null;
    const first = script ? script.firstPrompt : expectedScreens("typing_timer", "field", "");
    await waitForScreen(page, first, `${what}: the first screen`);
    for (const step of run.steps) {
      if (step.text) await enterText(page, step.text);
      if (step.tap) await tapKey(page, step.tap);
      if (step.screen) await waitForScreen(page, step.screen(script), `${what}: the screen before the last tap`);
    }
    assert.equal(await exitCode(page), run.exitCode, what);
    await waitForScreen(page, await run.end(page), `${what}: the end`);
    const again = page.native.locator("#run-again");
    const box = await again.boundingBox();
    const screen = kDevices[run.device].viewport;
    const onScreen = box.x >= 0 && box.y >= 0 && box.x + box.width <= screen.width && box.y + box.height <= screen.height;
    assert.ok(onScreen, `${what}: "Run it again" at ${JSON.stringify(box)}`);
    await again.tap();
    await waitForScreen(page, first, `${what}: the first screen again`);
    assert.deepEqual(await page.errors(), [], what);
    await page.close();
  }
});
