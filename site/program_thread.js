// The program's own thread: a worker of the page runs the program's module,
// so that its pauses and key waits end on time however long the widget
// takes to repaint on the page's thread. The page (console_page.js) keeps
// the widget, the keys and the audio output; it sends the keys typed and
// readings of the audio clock here, and takes the program's writes and
// tones from here, each as a message.

import { PageTimer, clockStepMs } from "./page_timer.js";

const kSampleRate = 48000;
const kNoBytes = new Uint8Array(0);

// Keys typed, as the UTF-8 bytes a terminal sends, waiting for the program.
class KeyInput {
  constructor(timer) {
    this.timer = timer;
    this.bytes = [];
    this.wake = null;
  }
  add(bytes) {
    for (const byte of bytes) this.bytes.push(byte);
    if (this.wake) this.wake();
  }
  // Asked after every write the program makes, for a break: most often
  // nothing is waiting, and nothing is made for it.
  take(room) {
    return this.bytes.length === 0 ? kNoBytes : Uint8Array.from(this.bytes.splice(0, room));
  }
  // Resolves after `milliseconds`, never before, or, with `forKeys`, when
  // keys come.
  wait(milliseconds, forKeys) {
    return new Promise((resolve) => {
      const done = () => {
        cancel();
        this.wake = null;
        resolve();
      };
      const cancel = this.timer.callAt(performance.now() + milliseconds, done);
      if (!forKeys) return;
      if (this.bytes.length > 0) done();
      else this.wake = done;
    });
  }
}

// The audio output's clock as the page last read it: the frame it had, or -1
// while it plays nothing, and when, on the clock both threads share
// (performance.timeOrigin + performance.now()). A running clock has moved on
// since by the time passed; a clock still starting stays where it is.
class AudioClock {
  constructor() {
    this.reading = { frame: -1, at: 0, running: false };
  }
  frame() {
    const { frame, at, running } = this.reading;
    if (frame < 0 || !running) return frame;
    const passedMs = performance.timeOrigin + performance.now() - at;
    return frame + Math.max(0, Math.floor((passedMs * kSampleRate) / 1000));
  }
}

// Serves the page one program, whose module factory is `createModule`: each
// "run" message starts it afresh, on the module the page compiled.
export function serveProgram(createModule) {
  const timer = new PageTimer();
  const audio = new AudioClock();
  let module = null;
  let input = new KeyInput(timer);
  const post = (message, transfer = []) => self.postMessage(message, transfer);

  const page = {
    clockStepMs: clockStepMs(),
    write: (bytes) => post({ kind: "write", bytes }, [bytes.buffer]),
    waitInput: (milliseconds, forKeys) => input.wait(milliseconds, forKeys),
    takeInput: (room) => input.take(room),
    audioFrame: () => audio.frame(),
    playTone: (id, start, samples) => post({ kind: "play", id, start, samples }, [samples.buffer]),
    stopTone: (id, at) => post({ kind: "stop", id, at }),
    silence: () => post({ kind: "silence" }),
    programEnded: (exitCode) => post({ kind: "ended", exitCode }),
  };
  const instantiateWasm = (imports, receiveInstance) => {
    WebAssembly.instantiate(module, imports)
      .then((instance) => receiveInstance(instance, module))
      .catch((error) => console.error("the program's WebAssembly did not start:", error));
    return {};
  };

  const handlers = {
    module: (message) => {
      module = message.module;
    },
    run: () => {
      input = new KeyInput(timer);
      // The module is not fetched (instantiateWasm has it), but the factory
      // names its file anyway, against its own URL unless told otherwise: a
      // blob: URL here, against which no file can be named.
      createModule({ instantiateWasm, locateFile: (name) => name, page });
    },
    keys: (message) => {
      audio.reading = message.audio;
      input.add(message.bytes);
    },
    audio: (message) => {
      audio.reading = message.audio;
    },
    // For tests: from now on every timer here fires `ms` late, as on a busy
    // machine.
    timersLate: ({ ms }) => {
      const onTime = self.setTimeout;
      self.setTimeout = (callback, delay, ...rest) => onTime(callback, delay + ms, ...rest);
    },
  };
  self.onmessage = ({ data }) => handlers[data.kind](data);
  // What fails in a resumed flow fails in a promise's callback, which the
  // page would not hear of.
  self.addEventListener("unhandledrejection", (event) => post({ kind: "failed", error: String(event.reason) }));
}
