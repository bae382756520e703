// The click in headless Chromium, measured in samples from the page's audio
// output through an AudioWorklet tap: 40 ms of a 40 Hz wave for each key,
// clicks typed ahead back to back with no gap. What is heard is timed at the
// rate the output runs at, what the module schedules in its own 48 kHz
// frames: a page that counts the module's frames at another rate shows.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { kSampleRate } from "../../site/page_audio.js";
import { expectedScreens, exitCode, kTimeout, openProgram, startBrowser, waitForScreen } from "./browser.mjs";

const kClickSeconds = 0.04;
const kClickHz = 40;
// The module's frames, at the rate the page shares with it: a click is
// 1,920 of them.
const kClickFrames = kClickSeconds * kSampleRate;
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

// Runs in the audio thread: reports each stretch of non-zero samples, its
// first frame and length, the output's rate, and the frames where the wave
// flips between high and low.
const kTapProcessor = `
class Tap extends AudioWorkletProcessor {
  constructor() { super(); this.start = null; this.high = null; this.edges = []; }
  end(frame) {
    if (this.start !== null) {
      this.port.postMessage({ start: this.start, length: frame - this.start, rate: sampleRate, edges: this.edges });
    }
    this.start = null;
    this.high = null;
    this.edges = [];
  }
  process(inputs) {
    const samples = inputs[0][0];
    if (!samples) { this.end(currentFrame); return true; }
    for (let i = 0; i < samples.length; ++i) {
      const frame = currentFrame + i;
      if (samples[i] === 0) { this.end(frame); continue; }
      if (this.start === null) this.start = frame;
      const high = samples[i] > 0;
      if (this.high !== null && high !== this.high) this.edges.push(frame);
      this.high = high;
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

const asMs = (seconds) => (seconds * 1000).toFixed(2);

// A stretch heard lasts `seconds` and its wave is the click's 40 Hz. Each
// click starts its wave afresh, so clicks back to back cut a half-period
// short where they meet: the wave's half-period is the median distance
// between its flips, not their mean.
function assertHeard(run, seconds) {
  const heard = run.length / run.rate;
  assert.ok(Math.abs(heard - seconds) <= kQuantum / run.rate, `heard ${asMs(heard)} ms, want ${asMs(seconds)} ms`);
  const halfPeriods = run.edges.slice(1).map((edge, i) => edge - run.edges[i]);
  assert.ok(halfPeriods.length >= 2, `the wave flips ${run.edges.length} times`);
  halfPeriods.sort((a, b) => a - b);
  const hz = run.rate / (2 * halfPeriods[Math.floor(halfPeriods.length / 2)]);
  assert.ok(Math.abs(hz - kClickHz) <= 0.5, `heard ${hz.toFixed(2)} Hz, want ${kClickHz} Hz`);
}

test("one key: one click of 40 ms at 40 Hz, 1,920 frames scheduled from a whole frame", async () => {
  const page = await listenedTypingTimer();
  await page.type("a");
  const [run] = await heardRuns(page, 1);
  const [tone] = await scheduledTones(page);
  assert.ok(Number.isInteger(tone.start), `start ${tone.start}`);
  assert.equal(tone.stop - tone.start, kClickFrames);
  assertHeard(run, kClickSeconds);
  const heardFrom = run.start / run.rate;
  const scheduledFrom = tone.start / kSampleRate;
  assert.ok(
    Math.abs(heardFrom - scheduledFrom) <= kQuantum / run.rate,
    `heard from ${asMs(heardFrom)} ms, scheduled from ${asMs(scheduledFrom)} ms`,
  );
});

test("keys typed ahead: their clicks back to back, N x 40 ms at 40 Hz with no gap", async () => {
  const page = await listenedTypingTimer();
  // A busy machine: every pause wakes 15 ms late. A click started when its
  // key is read, or pauses counted from when each is called, would leave gaps.
  await page.evaluate(() => window.consolePage.programTimersLate(15));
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
  assertHeard(run, keys.length * kClickSeconds);
  await page.press("Enter");
  assert.equal(await exitCode(page), 0);
  assert.equal((await page.evaluate(() => window.heard)).length, 1);
});

test("run again: the second run's clicks, their ids used before, each with its own stop", async () => {
  const page = await recordedTypingTimer();
  for (const run of ["the first run", "the second run"]) {
    await waitForScreen(page, expectedScreens("typing_timer", "field", ""), `${run}'s first wait`);
    await page.type("ab\r");
    assert.equal(await exitCode(page), 0);
    if (run === "the first run") await page.click("#run-again");
  }
  const tones = await scheduledTones(page);
  assert.equal(tones.length, 4, JSON.stringify(tones));
  assert.deepEqual(tones.map((tone) => tone.id).slice(2), tones.map((tone) => tone.id).slice(0, 2));
  for (const [i, tone] of tones.entries()) assert.equal(tone.stop - tone.start, kClickFrames, `click ${i + 1}`);
});

test("sound off: keys click no more", async () => {
  const page = await listenedTypingTimer();
  await page.click("#sound");
  assert.equal(await page.attribute("#sound", "aria-pressed"), "false");
  await page.type("xy");
  await waitForScreen(page, expectedScreens("typing_timer", "field", "xy"));
  await page.press("Enter");
  assert.equal(await exitCode(page), 0);
  assert.deepEqual(await scheduledTones(page), []);
  assert.deepEqual(await page.evaluate(() => window.heard), []);
});

// A stop may come for a tone the page no longer has: silenced by the sound
// switch while its click's pause runs, or ended on its own before a late
// wake stops it. Each case starts the first key's click its own way.
const kStopsForToneGone = [
  {
    // Switched off as the page schedules the click, before any of its stops
    // comes from the program's thread, however busy the machine.
    name: "sound switched off as a click starts",
    async firstKey(page) {
      await page.evaluate(() => {
        const audio = window.consolePage.audio;
        const onTone = audio.onTone;
        audio.onTone = (tone) => {
          audio.onTone = onTone;
          onTone?.(tone);
          document.getElementById("sound").click();
        };
        window.terminal.input("a");
      });
    },
  },
  {
    // A second: the click's end reaches the page long before, on two loaded
    // cores too (300 ms was not always enough for the audio's ended event).
    name: "a pause waking a second late, its click over by then",
    async firstKey(page) {
      // Back once the click has ended on its own: keys typed before that
      // would wake the pause while its click still sounds.
      await page.evaluate(() => new Promise((resolve) => {
        const audio = window.consolePage.audio;
        const onTone = audio.onTone;
        audio.onTone = (tone) => {
          audio.onTone = onTone;
          onTone?.(tone);
          const ended = () => (audio.tones.size === 0 ? resolve() : setTimeout(ended, 5));
          ended();
        };
        window.consolePage.programTimersLate(1000);
        window.terminal.input("a");
      }));
    },
  },
];

for (const { name, firstKey } of kStopsForToneGone) {
  test(`${name}: the program runs on to its end, no error in the page`, async () => {
    const page = await listenedTypingTimer();
    // Counts the stops that come for a tone the page no longer has.
    await page.evaluate(() => {
      const audio = window.consolePage.audio;
      const stop = audio.stop.bind(audio);
      window.stopsForToneGone = 0;
      audio.stop = (id, at) => {
        if (!audio.tones.has(id)) window.stopsForToneGone += 1;
        stop(id, at);
      };
    });
    const noErrors = async () => {
      assert.deepEqual(await page.errors(), [], "errors in the page");
      assert.deepEqual(await page.consoleErrors(), [], "errors on the console");
    };
    try {
      await firstKey(page);
      await waitForScreen(page, expectedScreens("typing_timer", "field", "a"));
      await page.type("bc");
      await waitForScreen(page, expectedScreens("typing_timer", "field", "abc"));
      await page.press("Enter");
      assert.equal(await exitCode(page), 0);
    } catch (error) {
      // A program that died stops drawing: the error that killed it says more.
      await noErrors();
      throw error;
    }
    await noErrors();
    assert.ok((await page.evaluate(() => window.stopsForToneGone)) > 0, "no stop came for a tone gone");
  });
}

test("as a browser keeps sound until a gesture: the first key starts it and clicks too", async () => {
  const strict = await startBrowser({ gestureForSound: true });
  try {
    const page = await recordedTypingTimer(strict);
    assert.equal(await page.evaluate(() => window.consolePage.audio.context.state), "suspended");
    await page.type("a");
    await waitForScreen(page, expectedScreens("typing_timer", "field", "a"));
    const tones = await scheduledTones(page);
    assert.equal(tones.length, 1, "the first key's click");
    assert.equal(tones[0].stop - tones[0].start, kClickFrames);
    await page.waitForFunction(() => window.consolePage.audio.context.state === "running");
  } finally {
    await strict.close();
  }
});

// A browser with no sound output keeps the context suspended for ever with
// no error: here its resume never settles, until the test lets it run.
async function outputThatNeverStarts(page) {
  await page.evaluate(async () => {
    const context = window.consolePage.audio.context;
    await context.suspend();
    const resume = context.resume.bind(context);
    context.resume = () => new Promise(() => {});
    window.startOutput = () => resume();
  });
}

const soundSwitch = (page) => page.evaluate(() => document.getElementById("sound").textContent);

async function waitForSwitch(page, text) {
  try {
    await page.waitForFunction((want) => document.getElementById("sound").textContent === want, text, {
      timeout: kTimeout,
    });
  } catch (error) {
    if (!String(error).includes("Timeout")) throw error;
    assert.fail(`the switch says "${await soundSwitch(page)}", want "${text}"`);
  }
}

test("a sound output that never starts: the switch says so, no click piles up; once it starts, keys click again", async () => {
  const page = await listenedTypingTimer();
  await outputThatNeverStarts(page);
  await page.type("ab");
  await waitForSwitch(page, "Sound: no output");
  const stuck = await scheduledTones(page);
  assert.ok(stuck.length > 0, "the keys before it were taken as starting the sound");
  for (const tone of stuck) assert.ok(tone.stop <= tone.start, `a click left to sound: ${JSON.stringify(tone)}`);
  await page.type("cd");
  await waitForScreen(page, expectedScreens("typing_timer", "field", "abcd"));
  assert.equal((await scheduledTones(page)).length, stuck.length, "clicks scheduled on a clock that does not run");
  // The visitor's choice shows over it, and the state comes back with it.
  await page.click("#sound");
  await waitForSwitch(page, "Sound: off");
  await page.click("#sound");
  await waitForSwitch(page, "Sound: no output");

  await page.evaluate(() => window.startOutput());
  await waitForSwitch(page, "Sound: on");
  await page.type("e");
  await waitForScreen(page, expectedScreens("typing_timer", "field", "abcde"));
  const [run] = await heardRuns(page, 1);
  assertHeard(run, kClickSeconds);
  const tones = await scheduledTones(page);
  assert.equal(tones.length, stuck.length + 1);
  assert.equal(tones.at(-1).stop - tones.at(-1).start, kClickFrames);
  await page.press("Enter");
  assert.equal(await exitCode(page), 0);
  assert.equal((await page.evaluate(() => window.heard)).length, 1, "clicks heard besides the last key's");
  assert.deepEqual(await page.errors(), []);
});
