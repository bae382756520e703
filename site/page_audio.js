// The speaker: tones the program schedules on the audio output's clock, in
// whole frames at 48 kHz. The context starts with the page and runs once the
// visitor has pressed a key or clicked (browsers keep it suspended until then).

export const kSampleRate = 48000;

export class PageAudio {
  constructor() {
    this.context = new AudioContext({ sampleRate: kSampleRate, latencyHint: "interactive" });
    // Every tone goes through here to the speakers; a test may listen to it.
    this.output = this.context.createGain();
    this.output.connect(this.context.destination);
    this.soundOn = true;
    this.starting = false;  // resumed on a gesture, maybe not running yet
    this.sources = new Map();
    // Each tone as scheduled: { id, start, stop } in frames.
    this.scheduled = [];
  }

  startOnGesture() {
    if (this.context.state !== "suspended") return;
    this.context.resume();
    this.starting = true;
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
    source.onended = () => this.sources.delete(id);
    this.sources.set(id, source);
    this.scheduled.push({ id, start, stop: null });
  }

  // A later call moves the stop; a stop past any real time means none yet.
  stop(id, at) {
    const source = this.sources.get(id);
    if (!source) return;
    const open = at >= Number.MAX_SAFE_INTEGER;
    source.stop(open ? 1e9 : at / kSampleRate);
    const tone = this.scheduled.find((t) => t.id === id);
    if (tone) tone.stop = open ? null : at;
  }

  silence() {
    const now = this.context.currentTime;
    for (const [id, source] of this.sources) {
      source.stop(now);
      const tone = this.scheduled.find((t) => t.id === id);
      if (tone && (tone.stop === null || tone.stop > now * kSampleRate)) {
        tone.stop = Math.ceil(now * kSampleRate);
      }
    }
    this.sources.clear();
  }

  setSoundOn(on) {
    this.soundOn = on;
    if (!on) this.silence();
  }
}
