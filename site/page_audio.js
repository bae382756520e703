// The speaker: tones the program schedules on the audio output's clock, in
// whole frames at 48 kHz. The context starts with the page and runs once the
// visitor has pressed a key or clicked (browsers keep it suspended until then).
// A browser with no sound output may keep it suspended for ever, with no
// error: a context not running this long after a gesture counts as having no
// output, takes no tones, and the page says so until it runs.

export const kSampleRate = 48000;
// A stop not known yet: kOpenToneEnd of console/web/page_imports.h.
export const kOpenToneEnd = Number.MAX_VALUE;
// An open tone's source stops here meanwhile (a stop must be finite).
const kOpenStopSeconds = 1e9;
// How long a context resumed on a gesture may take to run.
const kStartLimitMs = 2000;

export class PageAudio {
  constructor() {
    this.context = new AudioContext({ sampleRate: kSampleRate, latencyHint: "interactive" });
    // Every tone goes through here to the speakers; a test may listen to it.
    this.output = this.context.createGain();
    this.output.connect(this.context.destination);
    this.soundOn = true;
    this.starting = false;  // resumed on a gesture, maybe not running yet
    this.noOutput = false;  // resumed on a gesture, but never ran
    // If set, told each time `soundOn` or `noOutput` changes.
    this.onChange = null;
    this.context.addEventListener("statechange", () => this.stateChanged());
    // The tones not ended yet, by id: { source, tone: { id, start, stop } }.
    this.tones = new Map();
    // If set, told each tone as scheduled and each time its stop moves.
    this.onTone = null;
  }

  startOnGesture() {
    if (this.context.state !== "suspended") return;
    this.context.resume();
    if (this.starting || this.noOutput) return;
    this.starting = true;
    setTimeout(() => this.startTimedOut(), kStartLimitMs);
  }

  // The tones taken meanwhile were put on a clock that does not run: they
  // are dropped, not left to sound all at once whenever it does.
  startTimedOut() {
    if (!this.starting) return;
    this.starting = false;
    this.silence();
    this.noOutput = true;
    this.changed();
  }

  stateChanged() {
    if (this.context.state !== "running") return;
    this.starting = false;
    if (!this.noOutput) return;
    this.noOutput = false;
    this.changed();
  }

  // The output's frame now, or -1 while it plays nothing. A context still
  // starting takes tones already: the key that starts it clicks too.
  frame() {
    const state = this.context.state;
    const playing = state === "running" || (this.starting && state === "suspended");
    if (!this.soundOn || !playing) return -1;
    return Math.ceil(this.context.currentTime * kSampleRate);
  }

  play(id, start, samples) {
    const buffer = this.context.createBuffer(1, samples.length, kSampleRate);
    buffer.copyToChannel(samples, 0);
    const source = this.context.createBufferSource();
    source.buffer = buffer;
    source.loop = true;
    source.connect(this.output);
    source.start(start / kSampleRate);
    // A run again reuses ids: a tone ending forgets only itself.
    source.onended = () => {
      if (this.tones.get(id)?.source === source) this.tones.delete(id);
    };
    const tone = { id, start, stop: null };
    this.tones.set(id, { source, tone });
    this.report(tone);
  }

  // A later call moves the stop; kOpenToneEnd means none yet.
  stop(id, at) {
    const playing = this.tones.get(id);
    if (!playing) return;
    const open = at >= kOpenToneEnd;
    playing.source.stop(open ? kOpenStopSeconds : at / kSampleRate);
    playing.tone.stop = open ? null : at;
    this.report(playing.tone);
  }

  silence() {
    const now = this.context.currentTime;
    for (const { source, tone } of this.tones.values()) {
      source.stop(now);
      if (tone.stop === null || tone.stop > now * kSampleRate) {
        tone.stop = Math.ceil(now * kSampleRate);
        this.report(tone);
      }
    }
    this.tones.clear();
  }

  setSoundOn(on) {
    this.soundOn = on;
    if (!on) this.silence();
    this.changed();
  }

  changed() {
    if (this.onChange) this.onChange();
  }

  report(tone) {
    if (this.onTone) this.onTone({ ...tone });
  }
}
