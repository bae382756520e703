// The page around one program: an 80x25 terminal widget in the PC's colours,
// the keys typed into it, the speaker, and the program's module, which runs
// on a thread of its own (program_thread.js) and draws with terminal bytes.

import { PageAudio } from "./page_audio.js";
import { createKeyBar } from "./key_bar.js";
import { blinkCursor } from "./cursor_blink.js";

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
// in em: a first guess only, where the font's metrics cannot be read.
const kCellWidthEm = 0.602;
const kCellHeightEm = 1.17;
const kSmallestFontSize = 6;
const kLargestFontSize = 200;
// How often at least the program's thread is given the audio clock anew
// while the program draws, ms: it counts on from each reading by the page's
// clock, which the audio's may drift from.
const kAudioReadingMs = 250;

// The grid's box as a function of the font size, worked out from the font's
// metrics as the widget works out its cell: the advance of "W" and the
// font's line box, the height rounded up to whole device pixels. Null where
// the engine cannot measure them off the page.
function modelledGrid() {
  if (typeof OffscreenCanvas === "undefined") return null;
  const context = new OffscreenCanvas(1, 1).getContext("2d");
  if (!context || !("fontBoundingBoxAscent" in context.measureText("W"))) return null;
  return (size) => {
    context.font = `${size}px ${kFont}`;
    const { width, fontBoundingBoxAscent, fontBoundingBoxDescent } = context.measureText("W");
    const ratio = window.devicePixelRatio;
    const cellHeight = Math.ceil((fontBoundingBoxAscent + fontBoundingBoxDescent) * ratio);
    return { width: Math.round((width * ratio * kColumns) / ratio), height: Math.round((cellHeight * kRows) / ratio) };
  };
}

const fitsIn = (box, space) => box.width <= space.width && box.height <= space.height;

// The largest whole font size at which the grid fits `space`: from the
// modelled grid where there is one, else about it from the cell's usual
// proportions.
function chosenFontSize(gridAt, space) {
  if (!gridAt) {
    const byWidth = space.width / (kColumns * kCellWidthEm);
    const byHeight = space.height / (kRows * kCellHeightEm);
    return Math.max(kSmallestFontSize, Math.floor(Math.min(byWidth, byHeight)));
  }
  let size = kSmallestFontSize;
  while (size < kLargestFontSize && fitsIn(gridAt(size + 1), space)) size += 1;
  return size;
}

// Sets the largest whole font size at which the grid the widget draws fits
// the space it has. Each size the widget tries costs it a measure and a
// repaint, so the size is chosen from the modelled grid and kept when the
// grid drawn is the one modelled. Otherwise sizes are tried: the one scaled
// from the grid measured, then those next to it (a cell's size is rounded to
// whole device pixels, so it does not grow quite in step with the font).
function fitFont(terminal, holder, gridAt) {
  const screen = holder.querySelector(".xterm-screen");
  const space = holder.getBoundingClientRect();
  const measured = () => {
    const { width, height } = screen.getBoundingClientRect();
    return { width, height };
  };
  terminal.options.fontSize = chosenFontSize(gridAt, space);
  const drawn = measured();
  if (gridAt) {
    const modelled = gridAt(terminal.options.fontSize);
    if (drawn.width === modelled.width && drawn.height === modelled.height) return;
  }
  const fits = (size) => {
    terminal.options.fontSize = size;
    return fitsIn(measured(), space);
  };
  const scale = Math.min(space.width / drawn.width, space.height / drawn.height);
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

// Starts at once what the page needs from the network: the widget's module,
// and the program's WebAssembly (fetched since the head was read) compiled
// as it arrives and handed to the program's thread, so that each is ready
// as soon as its last byte is in rather than after the widget's.
function startLoading(thread) {
  const wasm = WebAssembly.compileStreaming(window.programWasm).then((module) =>
    thread.postMessage({ kind: "module", module }),
  );
  wasm.catch((error) => console.error("the program's WebAssembly did not start:", error));
  return { xterm: import("./xterm.mjs"), wasm };
}

// The thread the program runs on, from the worker's source the page holds.
function startProgramThread() {
  const source = document.getElementById("program-thread").textContent;
  const thread = new Worker(URL.createObjectURL(new Blob([source], { type: "text/javascript" })), { type: "module" });
  thread.addEventListener("error", (event) => console.error("the program's thread failed:", event.message));
  return thread;
}

// The audio clock as the program's thread takes it (see AudioClock there).
function audioReading(audio) {
  return { frame: audio.frame(), at: performance.timeOrigin + performance.now(), running: audio.context.state === "running" };
}

// Runs the page's program on its thread.
export async function startPage() {
  const program = document.body.dataset.program;
  const thread = startProgramThread();
  const loading = startLoading(thread);
  // Made before anything is awaited, so that sound waits for the visitor's
  // first gesture however long the widget takes to come.
  const audio = new PageAudio();
  for (const gesture of ["keydown", "pointerdown"]) {
    document.addEventListener(gesture, () => audio.startOnGesture(), { capture: true });
  }
  const holder = document.getElementById("terminal");
  const status = document.getElementById("status");
  const soundSwitch = document.getElementById("sound");
  // The program's thread is given the audio clock with each key, whenever
  // the audio's state changes, and now and then while the program draws.
  let lastAudioReading = 0;
  const giveAudioReading = () => {
    lastAudioReading = performance.now();
    thread.postMessage({ kind: "audio", audio: audioReading(audio) });
  };
  audio.context.addEventListener("statechange", giveAudioReading);
  audio.onChange = () => {
    showSound(soundSwitch, audio);
    giveAudioReading();
  };

  const [{ Terminal }] = await Promise.all([loading.xterm, document.fonts.load(`16px ${kFont}`)]);
  // Placed before the font is sized: where shown, its room is not the grid's.
  holder.after(createKeyBar((bytes) => terminal.input(bytes)));
  const gridAt = modelledGrid();
  const terminal = new Terminal({
    cols: kColumns,
    rows: kRows,
    scrollback: 0,
    fontFamily: kFont,
    fontSize: chosenFontSize(gridAt, holder.getBoundingClientRect()),
    theme: kPcTheme,
    cursorBlink: true,
    customGlyphs: true,
  });
  window.terminal = terminal;
  // Opened once it has taken in the program's first write, so that its
  // first repaint shows the program's first screen rather than an empty grid
  // (it takes bytes in a task of their own, which may come after a repaint).
  const openWidget = () => {
    terminal.open(holder);
    blinkCursor(holder, terminal);
    fitFont(terminal, holder, gridAt);
    window.addEventListener("resize", () => fitFont(terminal, holder, gridAt));
    terminal.focus();
  };

  soundSwitch.addEventListener("click", () => {
    audio.setSoundOn(!audio.soundOn);
    terminal.focus();
  });

  // For scripts and tests (see the README): the program's writes (frames
  // drawn), each counted once the widget has taken it in, the widget's
  // repaints (frames shown), the first paint, the audio.
  const consolePage = { writes: 0, renders: 0, firstPaint: null, audio };
  window.consolePage = consolePage;
  const takenIn = () => {
    if (!terminal.element) openWidget();
    consolePage.writes += 1;
  };
  terminal.onRender(() => {
    consolePage.renders += 1;
    consolePage.firstPaint ??= performance.now();
  });

  // The program's messages: what it draws and plays.
  const fromProgram = {
    write: ({ bytes }) => {
      terminal.write(bytes, takenIn);
      if (performance.now() - lastAudioReading >= kAudioReadingMs) giveAudioReading();
    },
    play: ({ id, start, samples }) => audio.play(id, start, samples),
    stop: ({ id, at }) => audio.stop(id, at),
    silence: () => audio.silence(),
    // The widget may still hold bytes to draw: the end shows once they are.
    ended: ({ exitCode }) => terminal.write("", () => ended(exitCode)),
    failed: ({ error }) => console.error("the program failed:", error),
  };
  thread.onmessage = ({ data }) => fromProgram[data.kind](data);
  const encoder = new TextEncoder();
  terminal.onData((text) => {
    lastAudioReading = performance.now();
    thread.postMessage({ kind: "keys", bytes: encoder.encode(text), audio: audioReading(audio) });
  });
  // For tests: the program's timers fire `ms` late from now on.
  consolePage.programTimersLate = (ms) => thread.postMessage({ kind: "timersLate", ms });

  const run = () => {
    delete document.documentElement.dataset.exitCode;
    status.textContent = "";
    terminal.focus();
    // A WebAssembly that did not compile is reported already.
    loading.wasm.then(() => thread.postMessage({ kind: "run" }), () => {});
  };
  const ended = (exitCode) => {
    document.documentElement.dataset.exitCode = String(exitCode);
    status.textContent = `${program} ended with exit code ${exitCode}. `;
    const again = document.createElement("button");
    again.type = "button";
    again.id = "run-again";
    again.textContent = "Run it again";
    // The widget as new again; the first run has it new already.
    again.addEventListener("click", () => {
      terminal.reset();
      run();
    });
    status.append(again);
  };
  run();
}
