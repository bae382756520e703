// When a page wait stops yielding to the page: in its last millisecond, and
// from just before a repaint foreseen to begin before its deadline, which
// would otherwise hold the wait up past it. Plain logic on given times, so
// it runs in node, without a browser.

import assert from "node:assert/strict";
import { test } from "node:test";
import { PageTimer } from "../../site/page_timer.js";

// Repaints seen every `frameMs` from 0 to `until`.
function timerWithRepaints(frameMs, until) {
  const timer = new PageTimer();
  for (let time = 0; time <= until + 1e-9; time += frameMs) timer.frames.seen(time);
  timer.turns.port1.close();
  return timer;
}

const kSixty = 1000 / 60;

const kCases = [
  // 60 Hz, last seen at 100: the next repaint is due at 116.67.
  { name: "a repaint due before the deadline, well before it begins", frameMs: kSixty, seenUntil: 100, deadline: 119, now: 114, holds: false },
  { name: "a repaint due before the deadline, just before it begins", frameMs: kSixty, seenUntil: 100, deadline: 119, now: 115.8, holds: true },
  { name: "a repaint due after the deadline", frameMs: kSixty, seenUntil: 100, deadline: 116, now: 114.5, holds: false },
  { name: "the last millisecond", frameMs: kSixty, seenUntil: 100, deadline: 116, now: 115.2, holds: true },
  // 120 Hz: the frame is learnt from the repaints seen.
  { name: "a display of 120 Hz, a repaint due just before the deadline", frameMs: 1000 / 120, seenUntil: 1000, deadline: 1010, now: 1007.9, holds: true },
  { name: "a display of 120 Hz, between repaints", frameMs: 1000 / 120, seenUntil: 1000, deadline: 1014, now: 1010, holds: false },
  // No repaint seen lately: nothing foreseen.
  { name: "repaints seen only long ago", frameMs: kSixty, seenUntil: 100, deadline: 1119, now: 1115.8, holds: false },
];

for (const { name, frameMs, seenUntil, deadline, now, holds } of kCases) {
  test(`a wait ${holds ? "holds on" : "still yields"}: ${name}`, () => {
    const timer = timerWithRepaints(frameMs, seenUntil);
    assert.equal(timer.holdsOn({ deadline }, now), holds);
  });
}

test("a wait with no repaint ever seen holds on only for its last millisecond", () => {
  const timer = new PageTimer();
  timer.turns.port1.close();
  assert.equal(timer.holdsOn({ deadline: 20 }, 18.5), false);
  assert.equal(timer.holdsOn({ deadline: 20 }, 19.1), true);
});
