// The card at work beside the player, drawn from what the emulated card
// itself does: a scope per channel's voice from that voice's own sound
// before the mix, the card's memory as a strip with each sample's place and
// a mark where each voice reads, and each voice's frequency value and volume
// as bars. The run hands over the voices' sound as it makes it and their
// registers at each of the page's turns.
//
// CardView (the page's side) keeps what the run sent and, at most once per
// display frame and only while the picture is shown, hands CardPicture what
// it needs for a frame. CardPicture draws on the three canvases, only where
// the picture changed: a scope whose trace is the one drawn, marks that
// stand where they stood and bars of the same heights are left as they are,
// and the parts that do not move (the scopes' frames and names, the
// samples' places) come from pictures kept aside. The page draws them
// itself: handing the canvases to a worker offscreen takes the drawing off
// the page's thread, but each canvas then sends frames of its own to the
// compositor, which costs the browser as a whole more than it saves.
'use strict';

// A voice's numbers as the run gives them (card_watch.h's order).
const kCardVoiceFields = 5;

class CardPicture {
  // canvases: the scopes', memory strip's and voice bars' canvases.
  constructor(canvases) {
    this.c = canvases;
    this.places = [];
    this.scopeLayer = null;
    this.traces = [];
    this.traceMuted = [];
    this.memoryLayer = null;
    this.placesDrawn = false;
    this.marks = new Int32Array(0);
    this.marksShown = null;
    this.heights = new Int32Array(0);
    this.heightsShown = null;
  }

  // One message's parts: the canvases' sizes ([width, height] in device
  // pixels each), the samples' places, a frame (see draw).
  take(m) {
    if (m.sizes) this.resize(m.sizes);
    if (m.places) {
      this.places = m.places;
      this.placesDrawn = false;
    }
    if (m.frame) this.draw(m.frame);
  }

  resize(sizes) {
    for (const name of ['scopes', 'memory', 'bars']) {
      const [width, height] = sizes[name];
      const c = this.c[name];
      if (c.width !== width || c.height !== height) {
        c.width = width;
        c.height = height;
      }
    }
    this.scopeLayer = null;
    this.placesDrawn = false;
    this.marksShown = null;
    this.heightsShown = null;
  }

  // f: channels, columns, ratio (device pixels per CSS pixel), muted (bit n:
  // channel n), shown and sums (the newest `shown` frames of each channel's
  // voice, left and right summed, channel after channel), fields (the
  // voices' numbers), active.
  draw(f) {
    this.drawScopes(f);
    this.drawMemory(f);
    this.drawBars(f);
  }

  // A canvas of the size of c for the parts of a picture that stay.
  static layerLike(c) {
    if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(c.width, c.height);
    const layer = document.createElement('canvas');
    layer.width = c.width;
    layer.height = c.height;
    return layer;
  }

  // The scopes' frames and channel numbers, drawn again when the size or
  // the muted channels change.
  scopeFrames(c, f, w, h) {
    const layer = CardPicture.layerLike(c);
    const g = layer.getContext('2d');
    const ratio = f.ratio;
    g.fillStyle = '#0b0b10';
    g.fillRect(0, 0, c.width, c.height);
    g.font = `${10 * ratio}px monospace`;
    g.lineWidth = ratio;
    for (let ch = 0; ch < f.channels; ++ch) {
      const x0 = (ch % f.columns) * w;
      const y0 = Math.floor(ch / f.columns) * h;
      const muted = (f.muted >>> ch) & 1;
      g.strokeStyle = '#333';
      g.strokeRect(x0 + 0.5, y0 + 0.5, w - 1, h - 1);
      g.fillStyle = muted ? '#744' : '#667';
      g.fillText(String(ch + 1) + (muted ? ' muted' : ''), x0 + 3 * ratio, y0 + 11 * ratio);
    }
    this.scopeLayer = { canvas: layer, muted: f.muted, channels: f.channels, columns: f.columns,
                        width: c.width, height: c.height };
    return layer;
  }

  drawScopes(f) {
    const c = this.c.scopes;
    const ratio = f.ratio;
    const w = c.width / f.columns;
    const h = 44 * ratio;
    const layer = this.scopeLayer;
    const framesAgain = !layer || layer.muted !== f.muted || layer.channels !== f.channels ||
      layer.columns !== f.columns || layer.width !== c.width || layer.height !== c.height;
    const frames = framesAgain ? this.scopeFrames(c, f, w, h) : layer.canvas;
    // The newest frames, one point per pixel.
    const points = Math.max(2, Math.floor(w - 4 * ratio));
    const scale = (h / 2 - 2 * ratio) / 46341;
    let g = null;
    if (framesAgain) {
      g = c.getContext('2d');
      g.lineWidth = ratio;
      g.drawImage(frames, 0, 0);
    }
    for (let ch = 0; ch < f.channels; ++ch) {
      const muted = (f.muted >>> ch) & 1;
      let trace = this.traces[ch];
      if (!trace || trace.length !== points) trace = this.traces[ch] = new Float64Array(points);
      const from = ch * f.shown;
      let changed = framesAgain || this.traceMuted[ch] !== muted;
      for (let i = 0; i < points; ++i) {
        const y = muted ? 0 : -f.sums[from + Math.floor((i * f.shown) / points)] * scale;
        if (trace[i] !== y) {
          trace[i] = y;
          changed = true;
        }
      }
      if (!changed) continue;
      this.traceMuted[ch] = muted;
      if (!g) {
        g = c.getContext('2d');
        g.lineWidth = ratio;
      }
      const x0 = (ch % f.columns) * w;
      const y0 = Math.floor(ch / f.columns) * h;
      const left = Math.floor(x0);
      const top = Math.floor(y0);
      const cellWidth = Math.ceil(x0 + w) - left;
      const cellHeight = Math.ceil(y0 + h) - top;
      g.drawImage(frames, left, top, cellWidth, cellHeight, left, top, cellWidth, cellHeight);
      const mid = y0 + h / 2;
      g.strokeStyle = muted ? '#555' : '#8c8';
      g.beginPath();
      g.moveTo(x0 + 2 * ratio, mid + trace[0]);
      for (let i = 1; i < points; ++i) g.lineTo(x0 + 2 * ratio + i, mid + trace[i]);
      g.stroke();
    }
  }

  // The strip and the samples' places, drawn again when they change.
  memoryPlaces(c) {
    if (!this.memoryLayer || this.memoryLayer.width !== c.width || this.memoryLayer.height !== c.height) {
      this.memoryLayer = CardPicture.layerLike(c);
    }
    const g = this.memoryLayer.getContext('2d');
    const x = (address) => (address / 0x100000) * c.width;
    g.fillStyle = '#111';
    g.fillRect(0, 0, c.width, c.height);
    const top = c.height * 0.3;
    this.places.forEach((p, i) => {
      g.fillStyle = i % 2 ? '#2a4a6a' : '#3a6a8a';
      g.fillRect(x(p.address), top, Math.max(1, x(p.bytes)), c.height - top);
    });
    this.placesDrawn = true;
  }

  drawMemory(f) {
    const c = this.c.memory;
    const placesAgain = !this.placesDrawn;
    if (placesAgain) this.memoryPlaces(c);
    // Each voice's mark: its column, and whether it sounds (1) or not (2);
    // 0 for none.
    const n = f.fields.length / kCardVoiceFields;
    if (this.marks.length !== 2 * n) this.marks = new Int32Array(2 * n);
    const marks = this.marks;
    marks.fill(0);
    for (let v = 0; v < f.active && v < n; ++v) {
      const at = v * kCardVoiceFields;
      const readingAt = f.fields[at];
      const volume = f.fields[at + 2];
      const control = f.fields[at + 3];
      if (control & 1 && volume === 0) continue;
      marks[2 * v] = Math.floor((readingAt / 0x100000) * c.width);
      marks[2 * v + 1] = volume > 0 ? 1 : 2;
    }
    const shown = this.marksShown;
    if (!placesAgain && shown && shown.length === marks.length && shown.every((m, i) => m === marks[i])) return;
    this.marksShown = marks.slice();
    const g = c.getContext('2d');
    g.drawImage(this.memoryLayer, 0, 0);
    const markWidth = Math.max(2, c.width / 400);
    for (let v = 0; v < n; ++v) {
      if (!marks[2 * v + 1]) continue;
      g.fillStyle = marks[2 * v + 1] === 1 ? `hsl(${(v * 47) % 360} 90% 65%)` : '#555';
      g.fillRect(marks[2 * v], 0, markWidth, c.height);
    }
  }

  drawBars(f) {
    const c = this.c.bars;
    // Each voice's two bars in whole pixels: the frequency value on a log
    // scale (1 to 65535), the volume as the card's 12-bit logarithmic value.
    const n = Math.min(Math.max(1, f.active), f.fields.length / kCardVoiceFields);
    if (this.heights.length !== 2 * n) this.heights = new Int32Array(2 * n);
    const heights = this.heights;
    for (let v = 0; v < n; ++v) {
      const frequency = f.fields[v * kCardVoiceFields + 1];
      const volume = f.fields[v * kCardVoiceFields + 2];
      const level = frequency > 0 ? Math.log2(frequency) / 16 : 0;
      heights[2 * v] = Math.round(c.height * level);
      heights[2 * v + 1] = Math.round((c.height * volume) / 4095);
    }
    const shown = this.heightsShown;
    const slots = Math.max(1, f.active);
    if (shown && shown.slots === slots && shown.heights.length === heights.length &&
        shown.heights.every((x, i) => x === heights[i])) return;
    this.heightsShown = { slots, heights: heights.slice() };
    const g = c.getContext('2d');
    g.fillStyle = '#111';
    g.fillRect(0, 0, c.width, c.height);
    const w = c.width / slots;
    const bar = Math.max(1, w / 2 - 1);
    for (let v = 0; v < n; ++v) {
      g.fillStyle = '#6a8acc';
      g.fillRect(v * w, c.height - heights[2 * v], bar, heights[2 * v]);
      g.fillStyle = '#cc9a5a';
      g.fillRect(v * w + bar + 1, c.height - heights[2 * v + 1], bar, heights[2 * v + 1]);
    }
  }
}

class CardView {
  // elements: the scopes', memory strip's and voice bars' canvases, the
  // status line and the line that names the sample under the pointer.
  // onChannel(channel, solo) is called for a click on a scope.
  constructor(elements, onChannel, test) {
    this.el = elements;
    this.onChannel = onChannel;
    this.test = test;
    // Frames kept per voice: a little more than a scope shows.
    this.kRing = 2048;
    this.kShown = 512;
    this.channels = 0;
    this.rings = [];
    this.at = 0;
    this.sums = new Int32Array(0);
    this.places = [];
    this.placesSent = false;
    this.voices = null;
    this.fields = new Int32Array(0);
    this.active = 0;
    this.rateMilliHz = 0;
    this.muted = 0;
    this.dirty = false;
    this.frame = 0;
    this.drawMs = 0;
    this.draws = 0;
    this.shown = true;
    this.solo = false;
    this.statusText = '';
    this.picture = new CardPicture({ scopes: elements.scopes, memory: elements.memory, bars: elements.bars });
    // The canvases' sizes follow their boxes; reading a box's size in every
    // frame would make the browser lay the page out again each time.
    this.sized = false;
    this.sizes = null;
    if (window.ResizeObserver) new ResizeObserver(() => { this.sized = false; this.request(); }).observe(this.el.scopes);
    this.el.scopes.addEventListener('click', (e) => {
      const channel = this.scopeAt(e);
      if (channel >= 0) this.onChannel(channel, this.solo || e.shiftKey);
    });
    const name = (e) => {
      const place = this.placeAt(e);
      this.el.sample.textContent = place ? `${place.name || '(no name)'}: ${place.address.toString(16).toUpperCase()}h, ${place.bytes} bytes` : '';
    };
    this.el.memory.addEventListener('mousemove', name);
    this.el.memory.addEventListener('click', name);
    this.el.memory.addEventListener('mouseleave', () => { this.el.sample.textContent = ''; });
  }


  // A new song: its channels' voices, no sound yet.
  start(channels) {
    this.channels = channels;
    this.rings = Array.from({ length: channels }, () => new Int16Array(this.kRing * 2));
    this.at = 0;
    this.voices = null;
    this.fields = new Int32Array(0);
    this.muted = 0;
    this.sized = false;
    if (this.test) {
      window.zvTest.scopeFrames = 0;
      window.zvTest.scopeHashes = new Array(channels).fill(0x811c9dc5);
    }
    this.request();
  }

  // Each voice's frames (voice after voice, interleaved stereo) from heap.
  scopes(heap16, ptr, framesPerVoice, voices) {
    const n = Math.min(voices, this.rings.length);
    for (let v = 0; v < n; ++v) {
      const from = (ptr >> 1) + v * framesPerVoice * 2;
      const s = heap16.subarray(from, from + framesPerVoice * 2);
      if (this.test) {
        // FNV-1a over the little-endian bytes, as a WAV file holds them.
        let h = window.zvTest.scopeHashes[v];
        for (let i = 0; i < s.length; ++i) {
          h = Math.imul(h ^ (s[i] & 0xff), 0x01000193) >>> 0;
          h = Math.imul(h ^ ((s[i] >> 8) & 0xff), 0x01000193) >>> 0;
        }
        window.zvTest.scopeHashes[v] = h;
      }
      const ring = this.rings[v];
      const take = Math.min(framesPerVoice, this.kRing);
      // The newest frames, in at most two pieces around the ring's end.
      const newest = (framesPerVoice - take) * 2;
      const first = Math.min(take, this.kRing - this.at);
      ring.set(s.subarray(newest, newest + first * 2), this.at * 2);
      if (first < take) ring.set(s.subarray(newest + first * 2), 0);
    }
    this.at = (this.at + Math.min(framesPerVoice, this.kRing)) % this.kRing;
    if (this.test) window.zvTest.scopeFrames += framesPerVoice;
    this.request();
  }

  // The voices' registers: kCardVoiceFields numbers per voice.
  voicesNow(heap32, ptr, count, active, rateMilliHz, muted) {
    if (!this.voices || this.voices.length !== count) {
      this.voices = Array.from({ length: count }, () => ({ readingAt: 0, frequency: 0, volume: 0, control: 0, pan: 0 }));
      this.fields = new Int32Array(count * kCardVoiceFields);
    }
    this.fields.set(heap32.subarray(ptr >> 2, (ptr >> 2) + count * kCardVoiceFields));
    for (let v = 0, i = 0; v < count; ++v, i += kCardVoiceFields) {
      const voice = this.voices[v];
      voice.readingAt = this.fields[i];
      voice.frequency = this.fields[i + 1];
      voice.volume = this.fields[i + 2];
      voice.control = this.fields[i + 3];
      voice.pan = this.fields[i + 4];
    }
    this.active = active;
    this.rateMilliHz = rateMilliHz;
    this.muted = muted;
    window.zvTest.card = { voices: this.voices, active, rateMilliHz };
    this.request();
  }

  place(first, instrument, sample, name, address, bytes) {
    if (first) this.places = [];
    if (instrument >= 0) this.places.push({ instrument, sample, name, address, bytes });
    this.placesSent = false;
    window.zvTest.places = this.places;
    this.request();
  }

  show(on) {
    this.shown = on;
    if (on) this.request();
  }

  request() {
    this.dirty = true;
    if (this.frame || !this.shown) return;
    this.frame = requestAnimationFrame(() => {
      this.frame = 0;
      if (!this.dirty || !this.shown) return;
      this.dirty = false;
      const start = performance.now();
      this.draw();
      this.drawMs += performance.now() - start;
      ++this.draws;
    });
  }

  // A canvas as wide as it shows, in device pixels: [width, height].
  fit(canvas, cssHeight) {
    const ratio = window.devicePixelRatio || 1;
    if (canvas.style.height !== cssHeight + 'px') canvas.style.height = cssHeight + 'px';
    return [Math.max(1, Math.round(canvas.clientWidth * ratio)), Math.max(1, Math.round(cssHeight * ratio))];
  }

  layout() {
    this.sized = true;
    this.columnCount = Math.max(1, Math.min(this.channels, Math.floor(this.el.scopes.clientWidth / 84) || 1));
    const columns = this.columns();
    this.sizes = {
      scopes: this.fit(this.el.scopes, Math.max(1, Math.ceil(this.channels / columns)) * 44),
      memory: this.fit(this.el.memory, 28),
      bars: this.fit(this.el.bars, 48),
    };
    return this.sizes;
  }

  columns() {
    return this.columnCount || 1;
  }

  scopeAt(e) {
    const r = this.el.scopes.getBoundingClientRect();
    const columns = this.columns();
    const column = Math.floor(((e.clientX - r.left) / r.width) * columns);
    const row = Math.floor((e.clientY - r.top) / 44);
    const channel = row * columns + column;
    return column >= 0 && column < columns && channel >= 0 && channel < this.channels ? channel : -1;
  }

  placeAt(e) {
    const r = this.el.memory.getBoundingClientRect();
    const address = ((e.clientX - r.left) / r.width) * 0x100000;
    return this.places.find((p) => address >= p.address && address < p.address + Math.max(p.bytes, 1)) || null;
  }

  // What the picture needs for this frame, to CardPicture.
  draw() {
    const m = {};
    if (!this.sized) m.sizes = this.layout();
    if (!this.placesSent) {
      m.places = this.places.map((p) => ({ address: p.address, bytes: p.bytes }));
      this.placesSent = true;
    }
    const shown = this.kShown;
    if (this.sums.length !== this.channels * shown) this.sums = new Int32Array(this.channels * shown);
    for (let ch = 0; ch < this.channels; ++ch) {
      const ring = this.rings[ch];
      let at = (this.at - shown + this.kRing) % this.kRing;
      for (let i = ch * shown, end = i + shown; i < end; ++i) {
        this.sums[i] = ring[2 * at] + ring[2 * at + 1];
        if (++at === this.kRing) at = 0;
      }
    }
    m.frame = { channels: this.channels, columns: this.columns(), ratio: window.devicePixelRatio || 1,
                muted: this.muted, shown, sums: this.sums, fields: this.fields, active: this.active };
    this.picture.take(m);
    const rate = this.rateMilliHz / 1000;
    const status = this.active ? `${this.active} active voices, ${rate.toFixed(rate % 1 ? 2 : 0)} Hz output` : '';
    if (status !== this.statusText) {
      this.statusText = status;
      this.el.status.textContent = status;
    }
  }
}
