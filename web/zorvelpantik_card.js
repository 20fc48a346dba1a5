// The card at work beside the player, drawn from what the emulated card
// itself does: a scope per channel's voice from that voice's own sound
// before the mix, the card's memory as a strip with each sample's place and
// a mark where each voice reads, and each voice's frequency value and volume
// as bars. The run hands over the voices' sound as it makes it and their
// registers at each of the page's turns.
//
// CardView (the page's side) keeps what the run sent and, at most once per
// display frame and only while the picture is shown, hands CardPicture what
// it needs for a frame. The three parts share one canvas, one above the
// other: the browser then has one picture to hand to its compositor per
// frame rather than three. CardPicture draws only where the picture
// changed: a scope whose trace is the one drawn, marks that stand where they
// stood and bars of the same heights are left as they are, and the parts
// that do not move (the scopes' frames and names, the samples' places) come
// from pictures kept aside.
'use strict';

// A voice's numbers as the run gives them (card_watch.h's order).
const kCardVoiceFields = 5;
// The parts' heights in CSS pixels (the scopes' per row of them), and the
// gap between two parts.
const kCardScopeHeight = 44;
const kCardMemoryHeight = 28;
const kCardBarsHeight = 48;
const kCardGap = 6;

class CardPicture {
  constructor(canvas) {
    this.c = canvas;
    this.g = null;
    this.places = [];
    this.parts = null;
    this.scopeLayer = null;
    this.traces = [];
    this.traceMuted = [];
    this.memoryLayer = null;
    this.placesDrawn = false;
    this.marks = new Int32Array(0);
    this.marksShown = null;
    // Each voice's mark in a colour of its own.
    this.markColours = [];
    this.heights = new Int32Array(0);
    this.heightsShown = null;
  }

  // One message's parts: the picture's size and where its parts lie (see
  // resize), the samples' places, a frame (see draw).
  take(m) {
    if (m.layout) this.resize(m.layout);
    if (m.places) {
      this.places = m.places;
      this.placesDrawn = false;
    }
    if (m.frame) this.draw(m.frame);
  }

  // layout: width and height in device pixels, and each part's top and
  // height (scopes, memory, bars).
  resize(layout) {
    const c = this.c;
    if (c.width !== layout.width || c.height !== layout.height) {
      c.width = layout.width;
      c.height = layout.height;
    }
    this.g = c.getContext('2d');
    this.g.fillStyle = '#000';
    this.g.fillRect(0, 0, c.width, c.height);
    this.parts = layout;
    this.scopeLayer = null;
    this.placesDrawn = false;
    this.marksShown = null;
    this.heightsShown = null;
  }

  // f: channels, columns, ratio (device pixels per CSS pixel), muted (bit n:
  // channel n), rings and at (each channel's voice's newest frames,
  // interleaved stereo, in a ring whose next frame goes at `at`), shown (the
  // frames a scope spans), fields (the voices' numbers), active.
  draw(f) {
    if (!this.parts) return;
    this.drawScopes(f);
    this.drawMemory(f);
    this.drawBars(f);
  }

  // A canvas for the parts of a picture that stay.
  static layer(width, height) {
    if (typeof OffscreenCanvas !== 'undefined') return new OffscreenCanvas(width, height);
    const layer = document.createElement('canvas');
    layer.width = width;
    layer.height = height;
    return layer;
  }

  // What was drawn on a layer, as a picture that is cheap to draw again
  // (a canvas drawn from is copied each time).
  static kept(layer, before) {
    if (before && before.close) before.close();
    return layer.transferToImageBitmap ? layer.transferToImageBitmap() : layer;
  }

  // The scopes' frames and channel numbers, drawn again when the size or
  // the muted channels change.
  scopeFrames(part, f, w, h) {
    const layer = CardPicture.layer(this.c.width, part.height);
    const g = layer.getContext('2d');
    const ratio = f.ratio;
    g.fillStyle = '#0b0b10';
    g.fillRect(0, 0, layer.width, layer.height);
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
    const picture = CardPicture.kept(layer, this.scopeLayer && this.scopeLayer.picture);
    this.scopeLayer = { picture, muted: f.muted, channels: f.channels, columns: f.columns };
    return picture;
  }

  drawScopes(f) {
    const part = this.parts.scopes;
    const g = this.g;
    const ratio = f.ratio;
    const w = this.c.width / f.columns;
    const h = kCardScopeHeight * ratio;
    const layer = this.scopeLayer;
    const framesAgain = !layer || layer.muted !== f.muted || layer.channels !== f.channels ||
      layer.columns !== f.columns;
    const frames = framesAgain ? this.scopeFrames(part, f, w, h) : layer.picture;
    // The newest frames, one point per pixel.
    const points = Math.max(2, Math.floor(w - 4 * ratio));
    const scale = (h / 2 - 2 * ratio) / 46341;
    const size = f.rings.length ? f.rings[0].length / 2 : 1;
    const oldest = f.at - f.shown + size;
    g.lineWidth = ratio;
    if (framesAgain) g.drawImage(frames, 0, part.top);
    const redrawn = [];
    for (let ch = 0; ch < f.channels; ++ch) {
      const muted = (f.muted >>> ch) & 1;
      let trace = this.traces[ch];
      if (!trace || trace.length !== points) trace = this.traces[ch] = new Float64Array(points);
      const ring = f.rings[ch];
      let changed = framesAgain || this.traceMuted[ch] !== muted;
      for (let i = 0; i < points; ++i) {
        const at = 2 * ((oldest + Math.floor((i * f.shown) / points)) % size);
        const y = muted ? 0 : -(ring[at] + ring[at + 1]) * scale;
        if (trace[i] !== y) {
          trace[i] = y;
          changed = true;
        }
      }
      if (!changed) continue;
      this.traceMuted[ch] = muted;
      const x0 = (ch % f.columns) * w;
      const y0 = Math.floor(ch / f.columns) * h;
      const left = Math.floor(x0);
      const top = Math.floor(y0);
      const cellWidth = Math.ceil(x0 + w) - left;
      const cellHeight = Math.min(Math.ceil(y0 + h), part.height) - top;
      g.drawImage(frames, left, top, cellWidth, cellHeight, left, part.top + top, cellWidth, cellHeight);
      redrawn.push(ch);
    }
    // The traces drawn again, in two strokes: those heard, those muted.
    for (const muted of [0, 1]) {
      let any = false;
      for (const ch of redrawn) {
        if (this.traceMuted[ch] !== muted) continue;
        if (!any) g.beginPath();
        any = true;
        const trace = this.traces[ch];
        const x0 = (ch % f.columns) * w + 2 * ratio;
        const mid = part.top + Math.floor(ch / f.columns) * h + h / 2;
        g.moveTo(x0, mid + trace[0]);
        for (let i = 1; i < points; ++i) g.lineTo(x0 + i, mid + trace[i]);
      }
      if (!any) continue;
      g.strokeStyle = muted ? '#555' : '#8c8';
      g.stroke();
    }
  }

  // The strip and the samples' places, drawn again when they change.
  memoryPlaces(width, height) {
    const layer = CardPicture.layer(width, height);
    const g = layer.getContext('2d');
    const x = (address) => (address / 0x100000) * width;
    g.fillStyle = '#111';
    g.fillRect(0, 0, width, height);
    const top = height * 0.3;
    this.places.forEach((p, i) => {
      g.fillStyle = i % 2 ? '#2a4a6a' : '#3a6a8a';
      g.fillRect(x(p.address), top, Math.max(1, x(p.bytes)), height - top);
    });
    this.memoryLayer = CardPicture.kept(layer, this.memoryLayer);
    this.placesDrawn = true;
  }

  // Voice v's mark's colour: hues 47 degrees apart, bright, as #rrggbb (the
  // canvas reads that form faster than others).
  static markColour(v) {
    const hue = (v * 47) % 360;
    const [saturation, lightness] = [0.9, 0.65];
    const a = saturation * Math.min(lightness, 1 - lightness);
    const channel = (n) => {
      const k = (n + hue / 30) % 12;
      const value = lightness - a * Math.max(-1, Math.min(k - 3, 9 - k, 1));
      return Math.round(value * 255).toString(16).padStart(2, '0');
    };
    return '#' + channel(0) + channel(8) + channel(4);
  }

  drawMemory(f) {
    const part = this.parts.memory;
    const width = this.c.width;
    const placesAgain = !this.placesDrawn;
    if (placesAgain) this.memoryPlaces(width, part.height);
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
      marks[2 * v] = Math.floor((readingAt / 0x100000) * width);
      marks[2 * v + 1] = volume > 0 ? 1 : 2;
    }
    const shown = this.marksShown;
    if (!placesAgain && shown && shown.length === marks.length && shown.every((m, i) => m === marks[i])) return;
    this.marksShown = marks.slice();
    const g = this.g;
    g.drawImage(this.memoryLayer, 0, part.top);
    const markWidth = Math.max(2, width / 400);
    while (this.markColours.length < n) this.markColours.push(CardPicture.markColour(this.markColours.length));
    for (let v = 0; v < n; ++v) {
      if (!marks[2 * v + 1]) continue;
      g.fillStyle = marks[2 * v + 1] === 1 ? this.markColours[v] : '#555';
      g.fillRect(marks[2 * v], part.top, markWidth, part.height);
    }
  }

  drawBars(f) {
    const part = this.parts.bars;
    const width = this.c.width;
    const height = part.height;
    // Each voice's two bars in whole pixels: the frequency value on a log
    // scale (1 to 65535), the volume as the card's 12-bit logarithmic value.
    const n = Math.min(Math.max(1, f.active), f.fields.length / kCardVoiceFields);
    if (this.heights.length !== 2 * n) this.heights = new Int32Array(2 * n);
    const heights = this.heights;
    for (let v = 0; v < n; ++v) {
      const frequency = f.fields[v * kCardVoiceFields + 1];
      const volume = f.fields[v * kCardVoiceFields + 2];
      const level = frequency > 0 ? Math.log2(frequency) / 16 : 0;
      heights[2 * v] = Math.round(height * level);
      heights[2 * v + 1] = Math.round((height * volume) / 4095);
    }
    const shown = this.heightsShown;
    const slots = Math.max(1, f.active);
    if (shown && shown.slots === slots && shown.heights.length === heights.length &&
        shown.heights.every((x, i) => x === heights[i])) return;
    this.heightsShown = { slots, heights: heights.slice() };
    const g = this.g;
    const bottom = part.top + height;
    g.fillStyle = '#111';
    g.fillRect(0, part.top, width, height);
    const w = width / slots;
    const bar = Math.max(1, w / 2 - 1);
    for (let v = 0; v < n; ++v) {
      g.fillStyle = '#6a8acc';
      g.fillRect(v * w, bottom - heights[2 * v], bar, heights[2 * v]);
      g.fillStyle = '#cc9a5a';
      g.fillRect(v * w + bar + 1, bottom - heights[2 * v + 1], bar, heights[2 * v + 1]);
    }
  }
}

class CardView {
  // elements: the picture's canvas, the status line and the line that names
  // the sample under the pointer. onChannel(channel, solo) is called for a
  // click on a scope.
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
    this.picture = new CardPicture(elements.picture);
    // The canvas's size follows its box; reading a box's size in every
    // frame would make the browser lay the page out again each time.
    this.sized = false;
    this.parts = null;
    if (window.ResizeObserver) new ResizeObserver(() => { this.sized = false; this.request(); }).observe(this.el.picture);
    this.sampleText = '';
    this.partUnder = '';
    const canvas = this.el.picture;
    canvas.addEventListener('click', (e) => {
      const channel = this.scopeAt(e);
      if (channel >= 0) this.onChannel(channel, this.solo || e.shiftKey);
      this.pointAt(e);
    });
    canvas.addEventListener('mousemove', (e) => this.pointAt(e));
    canvas.addEventListener('mouseleave', () => this.nameSample(null));
  }

  // What the pointer is over: the part's title and pointer, the sample's
  // name over the memory strip.
  pointAt(e) {
    const { part, x, y } = this.partAt(e);
    if (part !== this.partUnder) {
      this.partUnder = part;
      const titles = {
        scopes: 'a click mutes that channel, a shift-click hears it alone',
        memory: 'the card\'s 1 MB of memory: each sample\'s place, and where each voice reads',
        bars: 'per voice: frequency value (blue, log scale) and volume (orange)',
      };
      this.el.picture.title = titles[part] || '';
      this.el.picture.style.cursor = part === 'scopes' ? 'pointer' : '';
    }
    this.nameSample(part === 'memory' ? this.placeAt(x) : null);
    return { part, x, y };
  }

  nameSample(place) {
    const text = place ? `${place.name || '(no name)'}: ${place.address.toString(16).toUpperCase()}h, ${place.bytes} bytes` : '';
    if (text === this.sampleText) return;
    this.sampleText = text;
    this.el.sample.textContent = text;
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

  // The canvas as wide as it shows, in device pixels, and its parts one
  // above the other: their tops and heights in CSS pixels (css) and in
  // device pixels (the rest).
  layout() {
    this.sized = true;
    const canvas = this.el.picture;
    const cssWidth = canvas.clientWidth;
    this.columnCount = Math.max(1, Math.min(this.channels, Math.floor(cssWidth / 84) || 1));
    const rows = Math.max(1, Math.ceil(this.channels / this.columns()));
    const ratio = window.devicePixelRatio || 1;
    const css = {};
    let y = 0;
    for (const [name, height] of [['scopes', rows * kCardScopeHeight], ['memory', kCardMemoryHeight],
                                  ['bars', kCardBarsHeight]]) {
      css[name] = { top: y, height };
      y += height + kCardGap;
    }
    const cssHeight = y - kCardGap;
    if (canvas.style.height !== cssHeight + 'px') canvas.style.height = cssHeight + 'px';
    const device = (part) => ({ top: Math.round(part.top * ratio),
                                height: Math.round((part.top + part.height) * ratio) - Math.round(part.top * ratio) });
    this.parts = { css, width: Math.max(1, Math.round(cssWidth * ratio)), height: Math.round(cssHeight * ratio),
                   scopes: device(css.scopes), memory: device(css.memory), bars: device(css.bars) };
    return this.parts;
  }

  columns() {
    return this.columnCount || 1;
  }

  // The part under the pointer, and where in it, in CSS pixels from its
  // top left corner.
  partAt(e) {
    if (!this.parts) return { part: '', x: 0, y: 0 };
    const r = this.el.picture.getBoundingClientRect();
    const x = e.clientX - r.left;
    const y = e.clientY - r.top;
    for (const [name, part] of Object.entries(this.parts.css)) {
      if (y >= part.top && y < part.top + part.height && x >= 0 && x < r.width) {
        return { part: name, x: x / r.width, y: y - part.top };
      }
    }
    return { part: '', x: 0, y: 0 };
  }

  scopeAt(e) {
    const { part, x, y } = this.partAt(e);
    if (part !== 'scopes') return -1;
    const columns = this.columns();
    const channel = Math.floor(y / kCardScopeHeight) * columns + Math.floor(x * columns);
    return channel < this.channels ? channel : -1;
  }

  // The sample whose place holds the address at x (0 to 1 along the strip).
  placeAt(x) {
    const address = x * 0x100000;
    return this.places.find((p) => address >= p.address && address < p.address + Math.max(p.bytes, 1)) || null;
  }

  // What the picture needs for this frame, to CardPicture.
  draw() {
    const m = {};
    if (!this.sized) m.layout = this.layout();
    if (!this.placesSent) {
      m.places = this.places.map((p) => ({ address: p.address, bytes: p.bytes }));
      this.placesSent = true;
    }
    m.frame = { channels: this.channels, columns: this.columns(), ratio: window.devicePixelRatio || 1,
                muted: this.muted, rings: this.rings, at: this.at, shown: this.kShown, fields: this.fields,
                active: this.active };
    this.picture.take(m);
    const rate = this.rateMilliHz / 1000;
    const status = this.active ? `${this.active} active voices, ${rate.toFixed(rate % 1 ? 2 : 0)} Hz output` : '';
    if (status !== this.statusText) {
      this.statusText = status;
      this.el.status.textContent = status;
    }
  }
}
