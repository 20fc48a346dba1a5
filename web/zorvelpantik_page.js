// The page around the emulated PC: the text screen, the canvas for the
// graphics mode, the sound through WebAudio and the keys. With ?test in the
// address the run goes in virtual time without the host's pace, keys from
// ?keys= (as --keys takes them; the text screen's answer from ?answer=, or
// from the page's keys and buttons),
// and what the screen showed is left in window.zvTest for a test to read.
'use strict';
(async () => {
  const params = new URLSearchParams(location.search);
  const test = params.has('test');
  const canvas = document.getElementById('screen');
  const text = document.getElementById('text');
  const answer = document.getElementById('answer');
  const draw = canvas.getContext('2d');
  const image = draw.createImageData(320, 400);
  window.zvTest = { frames: [], shown: 0, played: 0, underruns: 0, soundFrames: 0, soundHash: 0x811c9dc5, done: false, code: null };

  // The card's frames wait in a queue of chunks that the audio callback
  // empties; after running dry it waits for a little in hand before it plays
  // on, and it never holds more than half a second.
  let audio = null;
  const chunks = [];
  let queued = 0;
  let primed = false;
  if (!test && window.AudioContext) {
    audio = new AudioContext();
    const node = audio.createScriptProcessor(2048, 0, 2);
    node.onaudioprocess = (e) => {
      const left = e.outputBuffer.getChannelData(0);
      const right = e.outputBuffer.getChannelData(1);
      let at = 0;
      if (!primed && queued >= audio.sampleRate * 0.06) primed = true;
      while (primed && at < left.length && chunks.length) {
        const c = chunks[0];
        const n = Math.min(left.length - at, c.left.length - c.at);
        left.set(c.left.subarray(c.at, c.at + n), at);
        right.set(c.right.subarray(c.at, c.at + n), at);
        at += n;
        c.at += n;
        window.zvTest.played += n;
        queued -= n;
        if (c.at === c.left.length) chunks.shift();
      }
      if (at < left.length) {
        if (primed) ++window.zvTest.underruns;
        left.fill(0, at);
        right.fill(0, at);
        primed = false;
      }
    };
    node.connect(audio.destination);
  }
  const wakeAudio = () => { if (audio && audio.state !== 'running') audio.resume(); };

  const keyNames = {
    Escape: 'esc', Enter: 'enter', Backspace: 'backspace', Tab: 'tab', ' ': 'space', ',': 'comma',
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', Home: 'home', End: 'end',
    PageUp: 'pgup', PageDown: 'pgdn', Insert: 'ins', Delete: 'del',
  };
  for (let i = 1; i <= 12; ++i) keyNames['F' + i] = 'f' + i;

  let module = null;
  let finished;
  const ended = new Promise((resolve) => { finished = resolve; });
  // The run's own call is the one asynchronous call into the module: while it
  // waits for the page, keys and the stop go to the exports directly (a ccall
  // then would take over the run's promise).
  let keyName = 0;
  const press = (name) => {
    if (!module) return 0;
    module.stringToUTF8(name, keyName, 16);
    return module._zv_key(keyName);
  };
  window.zvTest.stop = () => (module ? module._zv_stop() : 0);

  module = await createZorvelpantik({
    print: (s) => console.log(s),
    printErr: (s) => console.error(s),
    zvText: (s) => {
      text.textContent += s.replace(/\r/g, '');
      answer.style.visibility = text.textContent.endsWith('?)\n') ? 'visible' : 'hidden';
    },
    zvMode: (mode) => {
      const graphics = mode === 0x13;
      canvas.style.display = graphics ? 'block' : 'none';
      text.style.display = graphics ? 'none' : 'block';
      answer.style.display = graphics ? 'none' : 'block';
      if (graphics) draw.clearRect(0, 0, 320, 400);
    },
    zvFrame: (ptr) => {
      const rgb = module.HEAPU8.subarray(ptr, ptr + 320 * 400 * 3);
      const rgba = image.data;
      for (let i = 0, j = 0; i < rgb.length; i += 3, j += 4) {
        rgba[j] = rgb[i];
        rgba[j + 1] = rgb[i + 1];
        rgba[j + 2] = rgb[i + 2];
        rgba[j + 3] = 255;
      }
      draw.putImageData(image, 0, 0);
      ++window.zvTest.shown;
    },
    zvSound: (ptr, count) => {
      const s = module.HEAP16.subarray(ptr >> 1, (ptr >> 1) + count * 2);
      if (test) {
        // FNV-1a over the little-endian bytes, as the native WAV's reader hashes them.
        let h = window.zvTest.soundHash;
        for (let i = 0; i < s.length; ++i) {
          h = Math.imul(h ^ (s[i] & 0xff), 0x01000193) >>> 0;
          h = Math.imul(h ^ ((s[i] >> 8) & 0xff), 0x01000193) >>> 0;
        }
        window.zvTest.soundHash = h;
        window.zvTest.soundFrames += count;
        return;
      }
      if (!audio || audio.state !== 'running') return;
      const left = new Float32Array(count);
      const right = new Float32Array(count);
      for (let i = 0; i < count; ++i) {
        left[i] = s[2 * i] / 32768;
        right[i] = s[2 * i + 1] / 32768;
      }
      chunks.push({ left, right, at: 0 });
      queued += count;
      while (queued > audio.sampleRate * 0.5 && chunks.length > 1) {
        const c = chunks.shift();
        queued -= c.left.length - c.at;
      }
    },
    zvFrameHash: (hex) => window.zvTest.frames.push(hex),
    zvDone: (code) => finished(code),
  });
  keyName = module._malloc(16);

  document.addEventListener('keydown', (e) => {
    if (e.ctrlKey || e.altKey || e.metaKey) return;
    const name = keyNames[e.key] || (e.key.length === 1 ? e.key : null);
    if (!name) return;
    e.preventDefault();
    wakeAudio();
    press(name);
  });
  document.getElementById('yes').addEventListener('click', () => { wakeAudio(); press('y'); });
  document.getElementById('no').addEventListener('click', () => { wakeAudio(); press('n'); });

  const rate = audio ? audio.sampleRate : 44100;
  module.ccall('zv_run', 'number', ['number', 'number', 'string'],
               [rate, test ? 1 : 0, params.get('keys') || ''], { async: true });
  if (test && params.has('answer')) press(params.get('answer'));
  const code = await ended;
  answer.style.visibility = 'hidden';
  window.zvTest.code = code;
  window.zvTest.done = true;
})();
