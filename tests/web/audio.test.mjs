// The click in headless Chromium, measured in samples from the page's audio
// output through an AudioWorklet tap: 1,920 frames (40 ms at 48 kHz) for
// each key, clicks typed ahead back to back with no gap.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { expectedScreens, exitCode, kTimeout, openProgram, startBrowser, waitForScreen } from "./browser.mjs";

const kClickFrames = 1920;
// The heard length may be off by one render quantum: a stop that falls
// inside a quantum, or a start the output rounds to one.
const kQuantum = 128;

let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

// Runs in the audio thread: reports each stretch of non-zero samples.
const kTapProcessor = `
class Tap extends AudioWorkletProcessor {
  constructor() { super(); this.start = null; }
  end(frame) {
    if (this.start === null) return;
    this.port.postMessage({ start: this.start, length: frame - this.start });
    this.start = null;
  }
  process(inputs) {
    const samples = inputs[0][0];
    if (!samples) { this.end(currentFrame); return true; }
    for (let i = 0; i < samples.length; ++i) {
      if (samples[i] !== 0) { if (this.start === null) this.start = currentFrame + i; }
      else this.end(currentFrame + i);
    }
    return true;
  }
}
registerProcessor("tap", Tap);
`;

// typing_timer with each tone the page schedules recorded as last reported
// (its start tells a tone from one of an earlier run with the same id).
async function recordedTypingTimer(browserSession = session) {
  const page = await openProgram(browserSession, "typing_timer");
  await page.evaluate(() => {
    window.tones = new Map();
    window.consolePage.audio.onTone = (tone) => window.tones.set(`${tone.id} ${tone.start}`, tone);
  });
  return page;
}

// typing_timer recorded, with the tap on its audio output, at its first wait.
async function listenedTypingTimer() {
  const page = await recordedTypingTimer();
  await page.evaluate(async (code) => {
    const audio = window.consolePage.audio;
    const url = URL.createObjectURL(new Blob([code], { type: "text/javascript" }));
    await audio.context.audioWorklet.addModule(url);
    const tap = new AudioWorkletNode(audio.context, "tap");
    window.heard = [];
    tap.port.onmessage = (event) => window.heard.push(event.data);
    audio.output.connect(tap);
    // The tap is pulled by the output only when connected to it; silently.
    const mute = audio.context.createGain();
    mute.gain.value = 0;
    tap.connect(mute).connect(audio.context.destination);
  }, kTapProcessor);
  await waitForScreen(page, expectedScreens("typing_timer", "field", ""));
  return page;
}

async function heardRuns(page, count) {
  await page.waitForFunction((n) => window.heard.length >= n, count, { timeout: kTimeout });
  return page.evaluate(() => window.heard);
}

const scheduledTones = (page) => page.evaluate(() => [...window.tones.values()]);

function assertHeardLength(run, frames) {
  assert.ok(Math.abs(run.length - frames) <= kQuantum, `heard ${run.length} frames, want ${frames}`);
}

test("one key: one click of 1,920 frames, started on a whole frame", async () => {
  const page = await listenedTypingTimer();
  await page.keyboard.type("a");
  const [run] = await heardRuns(page, 1);
  const [tone] = await scheduledTones(page);
  assert.ok(Number.isInteger(tone.start), `start ${tone.start}`);
  assert.equal(tone.stop - tone.start, kClickFrames);
  assertHeardLength(run, kClickFrames);
  assert.ok(Math.abs(run.start - tone.start) <= kQuantum, `heard from ${run.start}, scheduled ${tone.start}`);
});

test("keys typed ahead: their clicks back to back, N x 1,920 frames with no gap", async () => {
  const page = await listenedTypingTimer();
  // A busy page: every pause wakes 15 ms late. A click started when its key
  // is read, or pauses counted from when each is called, would leave gaps.
  await page.evaluate(() => {
    const setTimeoutOnTime = window.setTimeout;
    window.setTimeout = (callback, ms, ...rest) => setTimeoutOnTime(callback, ms + 15, ...rest);
  });
  const keys = "bcde";
  await page.evaluate((text) => window.terminal.input(text), keys);
  await waitForScreen(page, expectedScreens("typing_timer", "field", keys));
  const tones = await scheduledTones(page);
  assert.equal(tones.length, keys.length);
  for (const [i, tone] of tones.entries()) {
    assert.equal(tone.stop - tone.start, kClickFrames, `click ${i + 1}`);
    if (i > 0) assert.equal(tone.start, tones[i - 1].stop, `click ${i + 1} starts where click ${i} ends`);
  }
  const [run] = await heardRuns(page, 1);
  assertHeardLength(run, keys.length * kClickFrames);
  await page.keyboard.press("Enter");
  assert.equal(await exitCode(page), 0);
  assert.equal((await page.evaluate(() => window.heard)).length, 1);
});

test("run again: the second run's clicks, their ids used before, each with its own stop", async () => {
  const page = await recordedTypingTimer();
  for (const run of ["the first run", "the second run"]) {
    await waitForScreen(page, expectedScreens("typing_timer", "field", ""), `${run}'s first wait`);
    await page.keyboard.type("ab\r");
    assert.equal(await exitCode(page), 0);
    if (run === "the first run") await page.locator("#run-again").click();
  }
  const tones = await scheduledTones(page);
  assert.equal(tones.length, 4, JSON.stringify(tones));
  assert.deepEqual(tones.map((tone) => tone.id).slice(2), tones.map((tone) => tone.id).slice(0, 2));
  for (const [i, tone] of tones.entries()) assert.equal(tone.stop - tone.start, kClickFrames, `click ${i + 1}`);
});

test("sound off: keys click no more", async () => {
  const page = await listenedTypingTimer();
  await page.locator("#sound").click();
  assert.equal(await page.locator("#sound").getAttribute("aria-pressed"), "false");
  await page.keyboard.type("xy");
  await waitForScreen(page, expectedScreens("typing_timer", "field", "xy"));
  await page.keyboard.press("Enter");
  assert.equal(await exitCode(page), 0);
  assert.deepEqual(await scheduledTones(page), []);
  assert.deepEqual(await page.evaluate(() => window.heard), []);
});

test("as a browser keeps sound until a gesture: the first key starts it and clicks too", async () => {
  const strict = await startBrowser({ gestureForSound: true });
  try {
    const page = await recordedTypingTimer(strict);
    assert.equal(await page.evaluate(() => window.consolePage.audio.context.state), "suspended");
    await page.keyboard.type("a");
    await waitForScreen(page, expectedScreens("typing_timer", "field", "a"));
    const tones = await scheduledTones(page);
    assert.equal(tones.length, 1, "the first key's click");
    assert.equal(tones[0].stop - tones[0].start, kClickFrames);
    await page.waitForFunction(() => window.consolePage.audio.context.state === "running");
  } finally {
    await strict.close();
  }
});
