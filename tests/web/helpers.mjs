// What the browser engines need around them: a private PulseAudio with a
// null sink (Firefox's audio context runs only with a sound server), a
// private X display (MiniBrowser draws in a window), a free port, and a
// viewport screenshot decoded to its pixels.

import { spawn } from "node:child_process";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { createServer, connect } from "node:net";
import { tmpdir } from "node:os";
import { join } from "node:path";
import { inflateSync } from "node:zlib";

const kStartTimeoutMs = 20000;

const sleep = (ms) => new Promise((done) => setTimeout(done, ms));

// Polls `ready` until it resolves true; throws `what` after the time limit.
export async function waitUntil(ready, what, timeoutMs = kStartTimeoutMs) {
  const deadline = Date.now() + timeoutMs;
  while (!(await ready())) {
    if (Date.now() >= deadline) throw new Error(`${what} within ${timeoutMs / 1000} s`);
    await sleep(50);
  }
}

// A port nothing listens on now, as the system hands out.
export function freePort() {
  return new Promise((resolve, reject) => {
    const server = createServer();
    server.once("error", reject);
    server.listen(0, "127.0.0.1", () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
  });
}

export function accepts(target) {
  return new Promise((resolve) => {
    const socket = connect(target);
    socket.once("connect", () => {
      socket.destroy();
      resolve(true);
    });
    socket.once("error", () => resolve(false));
  });
}

// Starts `argv` in a process group of its own, so that it ends with all it
// started; what it says on its standard error is kept in `stderrText`.
function startGroup(argv, env) {
  const child = spawn(argv[0], argv.slice(1), {
    env: { ...process.env, ...env },
    detached: true,
    stdio: ["ignore", "ignore", "pipe"],
  });
  child.stderrText = "";
  child.stderr.on("data", (chunk) => (child.stderrText += chunk));
  return child;
}

function endGroup(child) {
  if (child.exitCode !== null || child.signalCode !== null) return;
  try {
    process.kill(-child.pid, "SIGTERM");
  } catch {
    // already gone
  }
}

// A private PulseAudio with a 48 kHz null sink as its default, on a unix
// socket in a folder of its own; `env` points libpulse at it.
export async function startSoundServer() {
  const dir = mkdtempSync(join(tmpdir(), "web-sound-"));
  const socket = join(dir, "native");
  const script = join(dir, "server.pa");
  writeFileSync(
    script,
    "load-module module-null-sink sink_name=out rate=48000 channels=2\n" +
      `load-module module-native-protocol-unix auth-anonymous=1 socket=${socket}\n` +
      "set-default-sink out\n",
  );
  const own = { HOME: dir, XDG_RUNTIME_DIR: dir, XDG_CONFIG_HOME: join(dir, "config") };
  // As root (in CI) the server wants to run system-wide; a private one is
  // asked for explicitly.
  const server = startGroup(
    ["pulseaudio", "-n", "--daemonize=no", "--system=false", "--disallow-exit", "--exit-idle-time=-1",
      "--use-pid-file=false", "--log-target=stderr", "-F", script],
    own,
  );
  const close = () => {
    endGroup(server);
    rmSync(dir, { recursive: true, force: true });
  };
  try {
    await waitUntil(async () => {
      if (server.exitCode !== null) throw new Error(`pulseaudio did not start: ${server.stderrText}`);
      return accepts(socket);
    }, "pulseaudio did not answer");
  } catch (error) {
    close();
    throw error;
  }
  return { env: { PULSE_SERVER: `unix:${socket}` }, close };
}

// A private Xvfb display large enough for a 1920x1080 viewport and the
// window around it; it names its display number itself (-displayfd).
export async function startDisplay() {
  const server = spawn("Xvfb", ["-displayfd", "3", "-screen", "0", "2560x1600x24", "-nolisten", "tcp"], {
    detached: true,
    stdio: ["ignore", "ignore", "pipe", "pipe"],
  });
  let stderr = "";
  server.stderr.on("data", (chunk) => (stderr += chunk));
  let named = "";
  server.stdio[3].on("data", (chunk) => (named += chunk));
  const close = () => endGroup(server);
  try {
    await waitUntil(async () => {
      if (server.exitCode !== null) throw new Error(`Xvfb did not start: ${stderr}`);
      return named.includes("\n");
    }, "Xvfb named no display");
  } catch (error) {
    close();
    throw error;
  }
  return { display: `:${named.trim()}`, close };
}

// Starts a driver program listening on `port`, waits until it does.
export async function startServerProgram(argv, port, env = {}) {
  const server = startGroup(argv, env);
  const close = () => endGroup(server);
  try {
    await waitUntil(async () => {
      if (server.exitCode !== null) throw new Error(`${argv[0]} ended: ${server.stderrText}`);
      return accepts({ host: "127.0.0.1", port });
    }, `${argv[0]} did not listen on ${port}`);
  } catch (error) {
    close();
    throw error;
  }
  return { close, process: server };
}

// Rejects with `what` when `promise` takes longer than `ms`.
export function withTimeLimit(promise, ms, what) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(() => reject(new Error(`${what}: no answer within ${ms / 1000} s`)), ms);
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

// The pixels of an 8-bit RGB or RGBA PNG, non-interlaced (what the engines'
// screenshots are): `colourAt(x, y)` is "#rrggbb".
export function decodePng(png) {
  const width = png.readUInt32BE(16);
  const height = png.readUInt32BE(20);
  const [depth, type, , , interlace] = png.subarray(24, 29);
  const channels = { 2: 3, 6: 4 }[type];
  if (depth !== 8 || !channels || interlace !== 0) throw new Error(`PNG depth ${depth} type ${type}`);
  const idat = [];
  for (let at = 8; at < png.length; ) {
    const length = png.readUInt32BE(at);
    if (png.toString("latin1", at + 4, at + 8) === "IDAT") idat.push(png.subarray(at + 8, at + 8 + length));
    at += 12 + length;
  }
  const packed = inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const pixels = Buffer.alloc(stride * height);
  const paeth = (a, b, c) => {
    const p = a + b - c;
    const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
  };
  // Each filter predicts a byte from the one to its left (a), above (b) and
  // above-left (c).
  const kFilters = [
    () => 0,
    (a) => a,
    (a, b) => b,
    (a, b) => (a + b) >> 1,
    paeth,
  ];
  for (let y = 0; y < height; ++y) {
    const filter = kFilters[packed[y * (stride + 1)]];
    const from = y * (stride + 1) + 1;
    for (let i = 0; i < stride; ++i) {
      const a = i >= channels ? pixels[y * stride + i - channels] : 0;
      const b = y > 0 ? pixels[(y - 1) * stride + i] : 0;
      const c = y > 0 && i >= channels ? pixels[(y - 1) * stride + i - channels] : 0;
      pixels[y * stride + i] = (packed[from + i] + filter(a, b, c)) & 0xff;
    }
  }
  return {
    width,
    height,
    colourAt(x, y) {
      const at = y * stride + x * channels;
      return `#${[0, 1, 2].map((i) => pixels[at + i].toString(16).padStart(2, "0")).join("")}`;
    },
  };
}
