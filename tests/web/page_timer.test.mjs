// The page's waits (site/page_timer.js), timed inside the page: none ends
// before its deadline, whether the page's timers fire on time, early or
// late, and a cancelled one never ends. How late they end is the bench's
// figure (bench/web_figures.mjs); a test only bounds it, widely, where long
// timers fire late.

import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { openProgram, startBrowser } from "./browser.mjs";

let session;
before(async () => {
  session = await startBrowser();
});
after(async () => {
  await session?.close();
});

// Runs in the page: waits of each length, `count` each, one after another
// and a few at once, with the page's timers shifted by `timerShiftMs` (a
// browser's timers may fire early against its clock, or late); resolves with
// the earliest end against its deadline for each length.
async function earliestEndsInPage({ lengths, count, timerShiftMs }) {
  const { PageTimer } = await import("./page_timer.js");
  const setTimeoutOnTime = window.setTimeout;
  window.setTimeout = (callback, ms, ...rest) => setTimeoutOnTime(callback, Math.max(0, ms + timerShiftMs), ...rest);
  try {
    const timer = new PageTimer();
    const endAgainstDeadline = (ms) =>
      new Promise((resolve) => {
        const deadline = performance.now() + ms;
        timer.callAt(deadline, () => resolve(performance.now() - deadline));
      });
    const earliest = {};
    for (const ms of lengths) {
      const ends = [];
      for (let i = 0; i < count; ++i) ends.push(await endAgainstDeadline(ms));
      ends.push(...(await Promise.all(lengths.map(endAgainstDeadline))));
      earliest[ms] = Math.min(...ends);
    }
    return earliest;
  } finally {
    window.setTimeout = setTimeoutOnTime;
  }
}

const kTimerShifts = [
  { name: "on time", timerShiftMs: 0 },
  { name: "firing 3 ms early", timerShiftMs: -3 },
  { name: "firing 20 ms late", timerShiftMs: 20 },
];

for (const { name, timerShiftMs } of kTimerShifts) {
  test(`no wait ends before its deadline, the page's timers ${name}`, async () => {
    const page = await openProgram(session, "typing_timer");
    const lengths = [0, 0.3, 1, 4.5, 10, 25];
    const earliest = await page.evaluate(earliestEndsInPage, { lengths, count: 8, timerShiftMs });
    const early = Object.entries(earliest).filter(([, end]) => end < 0);
    assert.deepEqual(early.map(([ms, end]) => `${ms} ms ended ${(-end).toFixed(2)} ms early`), []);
    await page.close();
  });
}

test("a cancelled wait never ends; the others end in the order of their deadlines", async () => {
  const page = await openProgram(session, "typing_timer");
  const ended = await page.evaluate(async () => {
    const { PageTimer } = await import("./page_timer.js");
    const timer = new PageTimer();
    const now = performance.now();
    const ended = [];
    const waits = { late: 30, cancelled: 12, soon: 2, middle: 8 };
    const cancels = {};
    const all = Object.entries(waits).map(
      ([name, ms]) => new Promise((resolve) => {
        cancels[name] = timer.callAt(now + ms, () => resolve(ended.push(name)));
      }),
    );
    cancels.cancelled();
    await Promise.race([Promise.all(all), new Promise((resolve) => setTimeout(resolve, 200))]);
    return ended;
  });
  assert.deepEqual(ended, ["soon", "middle", "late"]);
  await page.close();
});

test("a long wait ends on time though long timers fire late, and a long wait cancelled near its end never ends", async () => {
  const page = await openProgram(session, "typing_timer");
  const { lateMs, cancelledEnded } = await page.evaluate(async () => {
    const { PageTimer } = await import("./page_timer.js");
    const timer = new PageTimer();
    const setTimeoutOnTime = window.setTimeout;
    const sleep = (ms) => new Promise((resolve) => setTimeoutOnTime(resolve, ms));
    // As in Firefox: a timer of a second or two fires up to a tenth of a
    // second late, a short one on time.
    window.setTimeout = (callback, ms, ...rest) => setTimeoutOnTime(callback, ms > 100 ? ms + 80 : ms, ...rest);
    let lateMs;
    try {
      const deadline = performance.now() + 400;
      lateMs = (await new Promise((resolve) => timer.callAt(deadline, () => resolve(performance.now())))) - deadline;
    } finally {
      window.setTimeout = setTimeoutOnTime;
    }
    // Cancelled in its last 50 ms, when its timer has been set anew.
    let cancelledEnded = false;
    const cancel = timer.callAt(performance.now() + 300, () => (cancelledEnded = true));
    await sleep(270);
    cancel();
    await sleep(100);
    return { lateMs, cancelledEnded };
  });
  assert.ok(lateMs >= 0 && lateMs < 30, `the 400 ms wait ended ${lateMs.toFixed(1)} ms after its deadline`);
  assert.equal(cancelledEnded, false, "the cancelled wait ended");
  await page.close();
});

test("a clock's step is read off it, with jitter too; the page's own clock, cross-origin isolated, steps in microseconds", async () => {
  const page = await openProgram(session, "typing_timer");
  const steps = await page.evaluate(async () => {
    const { clockStepMs } = await import("./page_timer.js");
    // Coarsened to `step` with jitter, as browsers do: a reading within a
    // step is rounded up past a point that differs from step to step.
    const coarsened = (step) => () => {
      const ticks = performance.now() / step;
      const whole = Math.floor(ticks);
      const roundsUpFrom = ((whole * 7919) % 97) / 97;
      return (ticks - whole >= roundsUpFrom ? whole + 1 : whole) * step;
    };
    return { page: clockStepMs(), tenth: clockStepMs(coarsened(0.1)), whole: clockStepMs(coarsened(1)) };
  });
  // Microseconds, where an unisolated page's clock steps by a tenth of a
  // millisecond or more; a tick missed while the thread was held up reads
  // as a step of two.
  assert.ok(steps.page < 0.05, `the page's clock steps by ${steps.page} ms`);
  assert.ok(Math.abs(steps.tenth - 0.1) < 1e-9, `a clock coarsened to 0.1 ms read as stepping by ${steps.tenth} ms`);
  assert.equal(steps.whole, 1);
  await page.close();
});
