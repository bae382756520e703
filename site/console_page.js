// The page around one program: an 80x25 terminal widget in the PC's colours,
// the keys typed into it, the speaker, and the program's module, which draws
// with terminal bytes and waits on the page's event loop.

import { Terminal } from "./xterm.mjs";
import { PageAudio } from "./page_audio.js";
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
// DejaVu Sans Mono's advance and the line height xterm.js gives it, in em.
const kCellWidthEm = 0.602;
const kCellHeightEm = 1.17;

const kPrograms = {
  typing_timer: () => import("./typing_timer.js"),
  effects_demo: () => import("./effects_demo.js"),
};

// The largest whole font size at which the grid fits the space it has.
function fontSizeFor(element) {
  const byWidth = element.clientWidth / (kColumns * kCellWidthEm);
  const byHeight = element.clientHeight / (kRows * kCellHeightEm);
  return Math.max(6, Math.floor(Math.min(byWidth, byHeight)));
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

async function main() {
  const program = document.body.dataset.program;
  const holder = document.getElementById("terminal");
  const status = document.getElementById("status");
  const soundSwitch = document.getElementById("sound");

  await document.fonts.load(`16px ${kFont}`);
  const terminal = new Terminal({
    cols: kColumns,
    rows: kRows,
    scrollback: 0,
    fontFamily: kFont,
    fontSize: fontSizeFor(holder),
    theme: kPcTheme,
    cursorBlink: true,
    customGlyphs: true,
  });
  window.terminal = terminal;
  terminal.open(holder);
  window.addEventListener("resize", () => {
    terminal.options.fontSize = fontSizeFor(holder);
  });

  const audio = new PageAudio();
  for (const gesture of ["keydown", "pointerdown"]) {
    document.addEventListener(gesture, () => audio.startOnGesture(), { capture: true });
  }
  audio.onChange = () => showSound(soundSwitch, audio);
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

  const { default: createModule } = await kPrograms[program]();
  const run = () => {
    input = new KeyInput(timer);
    delete document.documentElement.dataset.exitCode;
    status.textContent = "";
    terminal.reset();
    terminal.focus();
    createModule({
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

main();
