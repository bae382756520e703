// The page around one program: an 80x25 terminal widget in the PC's colours,
// the keys typed into it, the speaker, and the program's module, which draws
// with terminal bytes and waits on the page's event loop.

import { PageAudio } from "./page_audio.js";
import { createKeyBar } from "./key_bar.js";
import { PageTimer } from "./page_timer.js";

// The PC's 16 text colours, as the widget's ANSI palette: ANSI red is the
// PC's red, ANSI yellow the PC's brown, and so on.
const kPcTheme = {
  foreground: "#aaaaaa",
  background: "#000000",
  cursor: "#aaaaaa",
  cursorAccent: "#000000",
  black: "#000000",
  red: "#aa0000",
  green: "#00aa00",
  yellow: "#aa5500",
  blue: "#0000aa",
  magenta: "#aa00aa",
  cyan: "#00aaaa",
  white: "#aaaaaa",
  brightBlack: "#555555",
  brightRed: "#ff5555",
  brightGreen: "#55ff55",
  brightYellow: "#ffff55",
  brightBlue: "#5555ff",
  brightMagenta: "#ff55ff",
  brightCyan: "#55ffff",
  brightWhite: "#ffffff",
};
const kFont = '"PC Mono"';
const kColumns = 80;
const kRows = 25;
// DejaVu Sans Mono's advance and about the line height xterm.js gives it,
// in em: a first guess only, as each engine draws the cell its own size.
const kCellWidthEm = 0.602;
const kCellHeightEm = 1.17;
const kSmallestFontSize = 6;

// About the largest whole font size at which the grid fits `element`.
function guessedFontSize(element) {
  const byWidth = element.clientWidth / (kColumns * kCellWidthEm);
  const byHeight = element.clientHeight / (kRows * kCellHeightEm);
  return Math.max(kSmallestFontSize, Math.floor(Math.min(byWidth, byHeight)));
}

// The largest whole font size at which the grid the widget draws fits the
// space it has, from the grid measured at the size it has now. A cell's
// size is rounded to whole device pixels, so it does not grow quite in
// step with the font: the size scaled from the measured one is tried, and
// then the sizes next to it.
function fitFont(terminal, holder) {
  const screen = holder.querySelector(".xterm-screen");
  const space = holder.getBoundingClientRect();
  const fits = (size) => {
    terminal.options.fontSize = size;
    const { width, height } = screen.getBoundingClientRect();
    return width <= space.width && height <= space.height;
  };
  const { width, height } = screen.getBoundingClientRect();
  const scale = Math.min(space.width / width, space.height / height);
  let size = Math.max(kSmallestFontSize, Math.floor(terminal.options.fontSize * scale));
  while (size > kSmallestFontSize && !fits(size)) size -= 1;
  while (fits(size + 1)) size += 1;
  fits(size);
}

// The sound switch: the visitor's choice, and whether the browser gives the
// page a sound output to play it on.
function showSound(soundSwitch, audio) {
  const noOutput = audio.soundOn && audio.noOutput;
  soundSwitch.setAttribute("aria-pressed", String(audio.soundOn));
  soundSwitch.textContent = !audio.soundOn ? "Sound: off" : noOutput ? "Sound: no output" : "Sound: on";
  soundSwitch.title = noOutput ? "The browser has not started the page's sound; the clicks sound once it does." : "";
}

// Keys typed, as the UTF-8 bytes a terminal sends, waiting for the program.
class KeyInput {
  constructor(timer) {
    this.timer = timer;
    this.bytes = [];
    this.wake = null;
    this.encoder = new TextEncoder();
  }
  add(text) {
    for (const byte of this.encoder.encode(text)) this.bytes.push(byte);
    if (this.wake) this.wake();
  }
  take(room) {
    return Uint8Array.from(this.bytes.splice(0, room));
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

// Starts at once what the page needs from the network: the widget's module
// and the program's WebAssembly (fetched since the head was read) compiled
// as it arrives, so that each is ready as soon as its last byte is in rather
// than after the widget's.
function startLoading() {
  const wasm = WebAssembly.compileStreaming(window.programWasm);
  // Unhandled until the program starts, a failed compile would be reported twice.
  wasm.catch(() => {});
  return { xterm: import("./xterm.mjs"), wasm };
}

// The program's instance from the module compiled while the page loaded.
function instantiateFrom(wasm) {
  return (imports, receiveInstance) => {
    wasm
      .then((module) => WebAssembly.instantiate(module, imports).then((instance) => receiveInstance(instance, module)))
      .catch((error) => console.error("the program's WebAssembly did not start:", error));
    return {};
  };
}

// Runs the page's program, whose module factory is `createModule`.
export async function startPage(createModule) {
  const program = document.body.dataset.program;
  const loading = startLoading();
  // Made before anything is awaited, so that sound waits for the visitor's
  // first gesture however long the widget takes to come.
  const audio = new PageAudio();
  for (const gesture of ["keydown", "pointerdown"]) {
    document.addEventListener(gesture, () => audio.startOnGesture(), { capture: true });
  }
  const holder = document.getElementById("terminal");
  const status = document.getElementById("status");
  const soundSwitch = document.getElementById("sound");
  audio.onChange = () => showSound(soundSwitch, audio);

  const [{ Terminal }] = await Promise.all([loading.xterm, document.fonts.load(`16px ${kFont}`)]);
  // Placed before the font is sized: where shown, its room is not the grid's.
  holder.after(createKeyBar((bytes) => terminal.input(bytes)));
  const terminal = new Terminal({
    cols: kColumns,
    rows: kRows,
    scrollback: 0,
    fontFamily: kFont,
    fontSize: guessedFontSize(holder),
    theme: kPcTheme,
    cursorBlink: true,
    customGlyphs: true,
  });
  window.terminal = terminal;
  terminal.open(holder);
  fitFont(terminal, holder);
  window.addEventListener("resize", () => fitFont(terminal, holder));

  soundSwitch.addEventListener("click", () => {
    audio.setSoundOn(!audio.soundOn);
    terminal.focus();
  });

  // For scripts and tests (see the README): the program's writes (frames
  // drawn), the widget's repaints (frames shown), the first paint, the audio.
  const consolePage = { writes: 0, renders: 0, firstPaint: null, audio };
  window.consolePage = consolePage;
  terminal.onRender(() => {
    consolePage.renders += 1;
    if (consolePage.firstPaint === null && consolePage.writes > 0) consolePage.firstPaint = performance.now();
  });

  const timer = new PageTimer();
  let input = new KeyInput(timer);
  terminal.onData((text) => input.add(text));

  const run = () => {
    input = new KeyInput(timer);
    delete document.documentElement.dataset.exitCode;
    status.textContent = "";
    terminal.reset();
    terminal.focus();
    createModule({
      instantiateWasm: instantiateFrom(loading.wasm),
      page: {
        write: (bytes) => {
          consolePage.writes += 1;
          terminal.write(bytes);
        },
        waitInput: (milliseconds, forKeys) => input.wait(milliseconds, forKeys),
        takeInput: (room) => input.take(room),
        audioFrame: () => audio.frame(),
        playTone: (id, start, samples) => audio.play(id, start, samples),
        stopTone: (id, at) => audio.stop(id, at),
        silence: () => audio.silence(),
        // The widget may still hold bytes to draw: the end shows once they are.
        programEnded: (exitCode) => terminal.write("", () => ended(exitCode)),
      },
    });
  };
  const ended = (exitCode) => {
    document.documentElement.dataset.exitCode = String(exitCode);
    status.textContent = `${program} ended with exit code ${exitCode}. `;
    const again = document.createElement("button");
    again.type = "button";
    again.id = "run-again";
    again.textContent = "Run it again";
    again.addEventListener("click", run);
    status.append(again);
  };
  run();
}
