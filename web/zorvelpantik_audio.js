// The card's sound on the page's audio thread: frames come from the page in
// chunks (messages of two Float32Arrays) and wait in a queue that the
// processor empties 128 frames at a time. After running dry it waits for a
// little in hand before it plays on, and it never holds more than half a
// second: the page's clock and the audio clock drift apart over a long run.
// It tells the page what it has played, and its underruns, a few times a
// second.
'use strict';
class CardSound extends AudioWorkletProcessor {
  constructor() {
    super();
    this.chunks = [];
    this.queued = 0;
    this.primed = false;
    this.played = 0;
    this.underruns = 0;
    this.sinceReport = 0;
    this.port.onmessage = (e) => {
      if (e.data === 'drop') {
        this.chunks.length = 0;
        this.queued = 0;
        this.primed = false;
        return;
      }
      this.chunks.push({ left: e.data.left, right: e.data.right, at: 0 });
      this.queued += e.data.left.length;
      while (this.queued > sampleRate * 0.5 && this.chunks.length > 1) {
        const c = this.chunks.shift();
        this.queued -= c.left.length - c.at;
      }
    };
  }

  process(inputs, outputs) {
    const [left, right] = outputs[0];
    let at = 0;
    if (!this.primed && this.queued >= sampleRate * 0.06) this.primed = true;
    while (this.primed && at < left.length && this.chunks.length) {
      const c = this.chunks[0];
      const n = Math.min(left.length - at, c.left.length - c.at);
      left.set(c.left.subarray(c.at, c.at + n), at);
      right.set(c.right.subarray(c.at, c.at + n), at);
      at += n;
      c.at += n;
      this.queued -= n;
      this.played += n;
      if (c.at === c.left.length) this.chunks.shift();
    }
    if (at < left.length) {
      if (this.primed) ++this.underruns;
      left.fill(0, at);
      right.fill(0, at);
      this.primed = false;
    }
    this.sinceReport += left.length;
    if (this.sinceReport >= sampleRate / 4) {
      this.sinceReport = 0;
      this.port.postMessage({ played: this.played, underruns: this.underruns });
    }
    return true;
  }
}
registerProcessor('zv-card-sound', CardSound);
