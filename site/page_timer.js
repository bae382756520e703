// Waits that end on time. A timer fires late, by a millisecond or so, by
// more on a busy machine, and every late pause lengthens a script of pauses.
// So a wait sets its timer short of its deadline, by more than the timers
// have lately fired late, and waits out the rest without yielding. The
// program's waits run on its own thread (program_thread.js), where no
// repaint of the page holds them up; keys that come in those few
// milliseconds are taken right after. A long timer may fire later still (in
// Firefox a timer of two seconds comes up to a tenth of a second late, where
// one of 50 ms comes on time), so a long wait's timer is set for half the
// time left, and set anew from there, until what is left is short.

// How far short of the deadline the timer is set, ms: it follows a late
// timer at once and a timer on time slowly. Kept to a few milliseconds: a
// pause is no time to keep the processor busy.
const kLeastLeadMs = 2;
const kMostLeadMs = 5;
const kLeadSpareMs = 1;
const kLeadEasing = 0.95;
// The longest timer a wait sets for all that is left to the point where it
// stops yielding, ms.
const kLastTimerMs = 50;

export class PageTimer {
  constructor() {
    this.leadMs = kLeastLeadMs;
  }

  // Calls `callback` once performance.now() has reached `deadline`, never
  // before, and never from within this call. Returns what cancels it.
  callAt(deadline, callback) {
    let cancelled = false;
    let timer = null;
    const finish = () => {
      if (cancelled) return;
      while (performance.now() < deadline);
      callback();
    };
    const setTimer = () => {
      const firesAt = deadline - this.leadMs;
      const timerMs = firesAt - performance.now();
      // Not turned through the event loop: a message port may carry a turn
      // by way of the page's own thread, and come as late as a timer.
      if (timerMs <= 0) queueMicrotask(finish);
      else if (timerMs > kLastTimerMs) timer = setTimeout(setTimer, timerMs / 2);
      else timer = setTimeout(() => this.timerFired(firesAt, finish), timerMs);
    };
    setTimer();
    return () => {
      cancelled = true;
      clearTimeout(timer);
    };
  }

  timerFired(firesAt, finish) {
    const lateMs = performance.now() - firesAt;
    this.leadMs = Math.min(kMostLeadMs, Math.max(kLeastLeadMs, lateMs + kLeadSpareMs, this.leadMs * kLeadEasing));
    finish();
  }
}

// The step of a clock (performance.now() unless another is given), ms, read
// off it as it ticks: browsers coarsen performance.now() to a tenth of a
// millisecond or a whole one, or to a few microseconds where the page is
// cross-origin isolated. Takes at most a few steps of the clock.
export function clockStepMs(readClock = () => performance.now()) {
  let step = Infinity;
  let last = readClock();
  for (let ticks = 0; ticks < 3; ) {
    const now = readClock();
    if (now === last) continue;
    step = Math.min(step, now - last);
    last = now;
    ticks += 1;
  }
  return step;
}
