// Waits that end on time. A page timer fires late, by a millisecond or so,
// by more on a busy machine or while the page repaints, and every late pause
// lengthens a script of pauses. So a wait sets its timer short of its
// deadline, by more than the timers have lately fired late, and spends the
// rest turning the event loop, a message at a time, until the page's clock
// reaches the deadline: keys, repaints and audio go on meanwhile. The last
// few milliseconds it waits out without yielding, so that no repaint (a few
// milliseconds of the page's thread, more on two busy cores) begins just
// before the deadline and holds it up; the repaint follows, with the frame
// the program draws next.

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

export class PageTimer {
  constructor() {
    this.leadMs = kLeastLeadMs;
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

  checkFinishing() {
    for (const waiter of this.finishing) {
      let now = performance.now();
      if (now < waiter.deadline - kLastStretchMs) continue;
      while (now < waiter.deadline) now = performance.now();
      this.finishing.delete(waiter);
      waiter.callback();
    }
    if (this.finishing.size > 0) this.turns.port2.postMessage(null);
  }
}
