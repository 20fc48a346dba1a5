// The card's sound at the audio clock's pace: frames come from the page in
// chunks (two Float32Arrays) and wait in a queue that the audio output
// empties. After running dry it waits for a little in hand before it plays
// on, and it never holds more than half a second: the page's clock and the
// audio clock drift apart over a long run.
//
// On the audio thread an audio worklet processor holds the queue and tells
// the page what it has played, and its underruns, a few times a second. The
// page loads this file as a script too, for the queue, where it has to play
// the sound itself.
'use strict';
class SoundQueue {
  constructor(rate) {
    this.rate = rate;
    this.chunks = [];
    this.queued = 0;
    this.primed = false;
    this.played = 0;
    this.underruns = 0;
  }

  drop() {
    this.chunks.length = 0;
    this.queued = 0;
    this.primed = false;
  }

  push(left, right) {
    this.chunks.push({ left, right, at: 0 });
    this.queued += left.length;
    while (this.queued > this.rate * 0.5 && this.chunks.length > 1) {
      const c = this.chunks.shift();
      this.queued -= c.left.length - c.at;
    }
  }

  // Fills the two channels, with silence for what the queue lacks.
  fill(left, right) {
    let at = 0;
    if (!this.primed && this.queued >= this.rate * 0.06) this.primed = true;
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
  }
}

if (typeof AudioWorkletProcessor !== 'undefined') {
  class CardSound extends AudioWorkletProcessor {
    constructor() {
      super();
      this.queue = new SoundQueue(sampleRate);
      this.sinceReport = 0;
      this.port.onmessage = (e) => {
        if (e.data === 'drop') this.queue.drop();
        else this.queue.push(e.data.left, e.data.right);
      };
    }

    process(inputs, outputs) {
      const [left, right] = outputs[0];
      this.queue.fill(left, right);
      this.sinceReport += left.length;
      if (this.sinceReport >= sampleRate / 4) {
        this.sinceReport = 0;
        this.port.postMessage({ played: this.queue.played, underruns: this.queue.underruns });
      }
      return true;
    }
  }
  registerProcessor('zv-card-sound', CardSound);
}
