// Waits that end on time. A page timer fires late, by a millisecond or so,
// by more on a busy machine or while the page repaints, and every late pause
// lengthens a script of pauses. So a wait sets its timer short of its
// deadline, by more than the timers have lately fired late, and spends the
// rest turning the event loop, a message at a time, until the page's clock
// reaches the deadline: keys, repaints and audio go on meanwhile. The last
// millisecond it waits out without yielding. A repaint takes the page's
// thread for a few milliseconds, and one that began just before a deadline
// would hold the wait up past it: repaints come at the display's rate, so
// the wait foresees the next one from the last it saw, and when one is due
// before the deadline it waits out the rest from just before the repaint
// without yielding. The repaint follows, with the frame the program draws
// next.

// How far short of the deadline the timer is set, ms, more than the last
// stretch: it follows a late timer at once and a timer on time slowly. Kept
// to a few milliseconds: the page's thread turns the event loop for that
// long, and a pause is no time to keep the processor busy.
const kLeastLeadMs = 2;
const kMostLeadMs = 5;
const kLeadSpareMs = 1;
const kLeadEasing = 0.95;
// The stretch before the deadline that is waited out without yielding, ms.
const kLastStretchMs = 1;
// The display's frame, ms, until the page has seen its own; how closely a
// repaint's start is foreseen (a clock may tick in whole milliseconds); and
// for how long after the last repaint seen the next ones are foreseen.
const kFirstFrameMs = 1000 / 60;
const kShortestFrameMs = 4;
const kFrameEasing = 0.9;
const kFrameMarginMs = 1;
const kForeseenForMs = 250;
// Waits shorter than this look out for repaints; a longer one is a key wait.
const kLongestWatchedMs = 1000;

// When the page repaints: from the frames' own times, the next one due.
class FrameClock {
  constructor() {
    this.lastFrame = null;
    this.frameMs = kFirstFrameMs;
    this.watching = false;
  }

  // Asks for the time of the next repaint: the page repaints then anyway
  // when it has something to draw, as it does after each frame the program
  // draws.
  watch() {
    if (this.watching || typeof requestAnimationFrame !== "function") return;
    this.watching = true;
    requestAnimationFrame((time) => {
      this.watching = false;
      this.seen(time);
    });
  }

  seen(time) {
    if (this.lastFrame !== null) {
      const gap = time - this.lastFrame;
      const frames = Math.max(1, Math.round(gap / this.frameMs));
      if (gap / frames >= kShortestFrameMs) {
        this.frameMs = kFrameEasing * this.frameMs + (1 - kFrameEasing) * (gap / frames);
      }
    }
    this.lastFrame = time;
  }

  // The start of the first repaint due after `now`, or Infinity when none
  // has been seen lately.
  nextAfter(now) {
    if (this.lastFrame === null || now - this.lastFrame > kForeseenForMs) return Infinity;
    return this.lastFrame + Math.max(1, Math.ceil((now - this.lastFrame) / this.frameMs)) * this.frameMs;
  }
}

export class PageTimer {
  constructor() {
    this.leadMs = kLeastLeadMs;
    this.frames = new FrameClock();
    // The waits past their timer, checked at each turn of the event loop.
    this.finishing = new Set();
    this.turns = new MessageChannel();
    this.turns.port1.onmessage = () => this.checkFinishing();
  }

  // Calls `callback` once performance.now() has reached `deadline`, never
  // before, and never from within this call. Returns what cancels it.
  callAt(deadline, callback) {
    const waiter = { deadline, callback };
    const firesAt = deadline - this.leadMs;
    const timerMs = firesAt - performance.now();
    if (timerMs < kLongestWatchedMs) this.frames.watch();
    const timer = timerMs > 0 ? setTimeout(() => this.timerFired(waiter, firesAt), timerMs) : null;
    if (timer === null) this.finish(waiter);
    return () => {
      clearTimeout(timer);
      this.finishing.delete(waiter);
    };
  }

  timerFired(waiter, firesAt) {
    const lateMs = performance.now() - firesAt;
    this.leadMs = Math.min(kMostLeadMs, Math.max(kLeastLeadMs, lateMs + kLeadSpareMs, this.leadMs * kLeadEasing));
    this.finish(waiter);
  }

  finish(waiter) {
    if (this.finishing.size === 0) this.turns.port2.postMessage(null);
    this.finishing.add(waiter);
  }

  // Whether the rest of a wait is waited out now: its last stretch, or a
  // repaint due before its deadline is about to begin.
  holdsOn(waiter, now) {
    if (now >= waiter.deadline - kLastStretchMs) return true;
    const repaint = this.frames.nextAfter(now);
    return repaint < waiter.deadline && now >= repaint - kFrameMarginMs;
  }

  checkFinishing() {
    for (const waiter of this.finishing) {
      let now = performance.now();
      if (!this.holdsOn(waiter, now)) continue;
      while (now < waiter.deadline) now = performance.now();
      this.finishing.delete(waiter);
      waiter.callback();
    }
    if (this.finishing.size > 0) this.turns.port2.postMessage(null);
  }
}
