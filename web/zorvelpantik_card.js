// The card at work beside the player, drawn from what the emulated card
// itself does: a scope per channel's voice from that voice's own sound
// before the mix, the card's memory as a strip with each sample's place and
// a mark where each voice reads, and each voice's frequency value and volume
// as bars. The run hands over the voices' sound as it makes it and their
// registers at each of the page's turns; the picture is drawn once per
// display frame, and only while it is shown.
'use strict';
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
    this.places = [];
    this.voices = null;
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
    // The canvases' sizes follow their boxes; reading a box's size in every
    // frame would make the browser lay the page out again each time.
    this.sized = false;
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
    this.muted = 0;
    this.sized = false;
    if (this.test) {
      window.zvTest.scopeFrames = 0;
      window.zvTest.scopeHashes = new Array(channels).fill(0x811c9dc5);
    }
    this.layout();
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
      const skip = framesPerVoice - take;
      let at = this.at;
      for (let i = skip; i < framesPerVoice; ++i) {
        ring[2 * at] = s[2 * i];
        ring[2 * at + 1] = s[2 * i + 1];
        if (++at === this.kRing) at = 0;
      }
    }
    this.at = (this.at + Math.min(framesPerVoice, this.kRing)) % this.kRing;
    if (this.test) window.zvTest.scopeFrames += framesPerVoice;
    this.request();
  }

  // The voices' registers: fields numbers per voice (card_watch.h's order).
  voicesNow(heap32, ptr, count, active, rateMilliHz, muted) {
    const kFields = 5;
    this.voices = Array.from({ length: count }, (_, v) => {
      const f = heap32.subarray((ptr >> 2) + v * kFields, (ptr >> 2) + (v + 1) * kFields);
      return { readingAt: f[0], frequency: f[1], volume: f[2], control: f[3], pan: f[4] };
    });
    this.active = active;
    this.rateMilliHz = rateMilliHz;
    this.muted = muted;
    window.zvTest.card = { voices: this.voices, active, rateMilliHz };
    this.request();
  }

  place(first, instrument, sample, name, address, bytes) {
    if (first) this.places = [];
    if (instrument >= 0) this.places.push({ instrument, sample, name, address, bytes });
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

  // Each canvas as wide as it shows, in device pixels.
  fit(canvas, cssHeight) {
    const ratio = window.devicePixelRatio || 1;
    const width = Math.max(1, Math.round(canvas.clientWidth * ratio));
    const height = Math.max(1, Math.round(cssHeight * ratio));
    if (canvas.width !== width || canvas.height !== height) {
      canvas.width = width;
      canvas.height = height;
    }
    canvas.style.height = cssHeight + 'px';
    return ratio;
  }

  layout() {
    this.sized = true;
    this.columnCount = Math.max(1, Math.min(this.channels, Math.floor(this.el.scopes.clientWidth / 84) || 1));
    const columns = this.columns();
    this.fit(this.el.scopes, Math.max(1, Math.ceil(this.channels / columns)) * 44);
    this.fit(this.el.memory, 28);
    this.fit(this.el.bars, 48);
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

  draw() {
    if (!this.sized) this.layout();
    this.drawScopes();
    this.drawMemory();
    this.drawBars();
    const rate = this.rateMilliHz / 1000;
    const status = this.active ? `${this.active} active voices, ${rate.toFixed(rate % 1 ? 2 : 0)} Hz output` : '';
    if (status !== this.statusText) {
      this.statusText = status;
      this.el.status.textContent = status;
    }
  }

  drawScopes() {
    const c = this.el.scopes;
    const g = c.getContext('2d');
    const ratio = window.devicePixelRatio || 1;
    const columns = this.columns();
    const w = c.width / columns;
    const h = 44 * ratio;
    g.fillStyle = '#0b0b10';
    g.fillRect(0, 0, c.width, c.height);
    g.font = `${10 * ratio}px monospace`;
    g.lineWidth = ratio;
    for (let ch = 0; ch < this.channels; ++ch) {
      const x0 = (ch % columns) * w;
      const y0 = Math.floor(ch / columns) * h;
      const muted = (this.muted >>> ch) & 1;
      g.strokeStyle = '#333';
      g.strokeRect(x0 + 0.5, y0 + 0.5, w - 1, h - 1);
      g.fillStyle = muted ? '#744' : '#667';
      g.fillText(String(ch + 1) + (muted ? ' muted' : ''), x0 + 3 * ratio, y0 + 11 * ratio);
      // The newest frames, left and right summed, one point per pixel.
      const ring = this.rings[ch];
      const points = Math.max(2, Math.floor(w - 4 * ratio));
      const mid = y0 + h / 2;
      const scale = (h / 2 - 2 * ratio) / 46341;
      g.strokeStyle = muted ? '#555' : '#8c8';
      g.beginPath();
      for (let i = 0; i < points; ++i) {
        const back = this.kShown - Math.floor((i * this.kShown) / points);
        const at = (this.at - back + this.kRing) % this.kRing;
        const y = muted ? mid : mid - (ring[2 * at] + ring[2 * at + 1]) * scale;
        if (i === 0) g.moveTo(x0 + 2 * ratio, y);
        else g.lineTo(x0 + 2 * ratio + i, y);
      }
      g.stroke();
    }
  }

  drawMemory() {
    const c = this.el.memory;
    const g = c.getContext('2d');
    const x = (address) => (address / 0x100000) * c.width;
    g.fillStyle = '#111';
    g.fillRect(0, 0, c.width, c.height);
    const top = c.height * 0.3;
    this.places.forEach((p, i) => {
      g.fillStyle = i % 2 ? '#2a4a6a' : '#3a6a8a';
      g.fillRect(x(p.address), top, Math.max(1, x(p.bytes)), c.height - top);
    });
    if (!this.voices) return;
    for (let v = 0; v < this.active && v < this.voices.length; ++v) {
      const voice = this.voices[v];
      if (voice.control & 1 && voice.volume === 0) continue;
      g.fillStyle = voice.volume > 0 ? `hsl(${(v * 47) % 360} 90% 65%)` : '#555';
      g.fillRect(Math.floor(x(voice.readingAt)), 0, Math.max(2, c.width / 400), c.height);
    }
  }

  drawBars() {
    const c = this.el.bars;
    const g = c.getContext('2d');
    g.fillStyle = '#111';
    g.fillRect(0, 0, c.width, c.height);
    if (!this.voices) return;
    const n = Math.max(1, this.active);
    const w = c.width / n;
    const bar = Math.max(1, w / 2 - 1);
    for (let v = 0; v < n && v < this.voices.length; ++v) {
      const voice = this.voices[v];
      // The frequency value on a log scale (1 to 65535), the volume as the
      // card's 12-bit logarithmic value.
      const f = voice.frequency > 0 ? Math.log2(voice.frequency) / 16 : 0;
      const level = voice.volume / 4095;
      g.fillStyle = '#6a8acc';
      g.fillRect(v * w, c.height * (1 - f), bar, c.height * f);
      g.fillStyle = '#cc9a5a';
      g.fillRect(v * w + bar + 1, c.height * (1 - level), bar, c.height * level);
    }
  }
}
