// The page around the emulated PC. Two modes: the demo (the text screen, the
// canvas for the graphics mode) and the player (a module dropped on the page
// or chosen, gf1play's live view and keys, and its render as a WAV
// download). The sound goes through WebAudio, the keys to the run.
//
// With ?test in the address the runs go in virtual time without the host's
// pace: the demo's keys from ?keys= (as --keys takes them; the text screen's
// answer from ?answer=, or from the page's keys and buttons), the player's
// commands from ?script= (as --script takes them), and what the screen
// showed, the sound's hash and the player's trace are left in window.zvTest
// for a test to read. #player in the address opens the player.
'use strict';
(async () => {
  const params = new URLSearchParams(location.search);
  const test = params.has('test');
  const $ = (id) => document.getElementById(id);
  const canvas = $('screen');
  const text = $('text');
  const answer = $('answer');
  const draw = canvas.getContext('2d');
  const image = draw.createImageData(320, 400);
  // A module larger than this is refused before it is read.
  const kMaxModuleBytes = 64 << 20;
  // A render step takes this much music: a few tens of milliseconds of work.
  const kRenderStepMs = 10000;
  window.zvTest = {
    frames: [], shown: 0, played: 0, underruns: 0, soundFrames: 0, soundHash: 0x811c9dc5, done: false, code: null,
    view: '', views: 0, trace: null, message: '', wav: null, canvas: [], ready: false,
  };
  // Test mode: how many of the pictures shown have their pixels kept (hashed).
  const kCanvasShots = 40;

  // The card's sound plays on the audio thread (zorvelpantik_audio.js); the
  // page posts it the frames as the run makes them. Where the browser has no
  // audio worklets the page plays them itself through a script processor,
  // with the same queue.
  let audio = null;
  let worklet = null;
  let queue = null;
  if (!test && window.AudioContext) {
    audio = new AudioContext();
    try {
      await audio.audioWorklet.addModule('zorvelpantik_audio.js');
      worklet = new AudioWorkletNode(audio, 'zv-card-sound', { numberOfInputs: 0, outputChannelCount: [2] });
      worklet.port.onmessage = (e) => {
        window.zvTest.played = e.data.played;
        window.zvTest.underruns = e.data.underruns;
      };
      worklet.connect(audio.destination);
    } catch (e) {
      console.warn('no audio worklet, the page plays the sound itself: ' + e.message);
      worklet = null;
      queue = new SoundQueue(audio.sampleRate);
      const node = audio.createScriptProcessor(2048, 0, 2);
      node.onaudioprocess = (event) => {
        queue.fill(event.outputBuffer.getChannelData(0), event.outputBuffer.getChannelData(1));
        window.zvTest.played = queue.played;
        window.zvTest.underruns = queue.underruns;
      };
      node.connect(audio.destination);
    }
  }
  window.zvTest.audio = worklet ? 'worklet' : audio ? 'script processor' : 'none';
  const wakeAudio = () => { if (audio && audio.state !== 'running') audio.resume(); };
  const queueSound = (left, right) => {
    if (worklet) worklet.port.postMessage({ left, right }, [left.buffer, right.buffer]);
    else if (queue) queue.push(left, right);
  };
  const dropSound = () => {
    if (worklet) worklet.port.postMessage('drop');
    else if (queue) queue.drop();
  };

  const keyNames = {
    Escape: 'esc', Enter: 'enter', Backspace: 'backspace', Tab: 'tab', ' ': 'space', ',': 'comma',
    ArrowUp: 'up', ArrowDown: 'down', ArrowLeft: 'left', ArrowRight: 'right', Home: 'home', End: 'end',
    PageUp: 'pgup', PageDown: 'pgdn', Insert: 'ins', Delete: 'del',
  };
  for (let i = 1; i <= 12; ++i) keyNames['F' + i] = 'f' + i;

  let module = null;
  // The module the player holds, by the name it came under.
  let loadedName = '';
  // The run going (the demo or the player), and how its end is told.
  let run = null;
  let finishRun = null;
  const message = (s) => {
    $('message').textContent = s;
    window.zvTest.message = s;
  };

  // Text for the module, in memory it frees with _free.
  const cString = (s) => {
    const size = s.length * 4 + 1;
    const at = module._malloc(size);
    module.stringToUTF8(s, at, size);
    return at;
  };
  // A run's own call is the one asynchronous call into the module: while it
  // waits for the page, keys and the stop go to the exports directly (a ccall
  // then would take over the run's promise).
  let keyName = 0;
  const press = (name) => {
    if (!module || !run) return 0;
    module.stringToUTF8(name, keyName, 16);
    return module._zv_key(keyName);
  };
  window.zvTest.stop = () => (module && run ? module._zv_stop() : 0);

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
      $('skip').hidden = !graphics;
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
      if (test && window.zvTest.canvas.length < kCanvasShots) {
        // What the canvas holds now, against the native PNG of the same frame.
        const px = draw.getImageData(0, 0, 320, 400).data;
        let h = 0x811c9dc5;
        for (let i = 0; i < px.length; ++i) if ((i & 3) !== 3) h = Math.imul(h ^ px[i], 0x01000193) >>> 0;
        window.zvTest.canvas.push({ frame: window.zvTest.frames.length, hash: h });
      }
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
      queueSound(left, right);
    },
    zvFrameHash: (hex) => window.zvTest.frames.push(hex),
    zvView: (s) => {
      $('view').textContent = s;
      window.zvTest.view = s;
      ++window.zvTest.views;
    },
    zvInfo: (s) => {
      $('info').textContent = s;
      window.zvTest.info = s;
    },
    zvTrace: (csv) => { window.zvTest.trace = csv; },
    zvMessage: (s) => message((loadedName ? loadedName + ': ' : '') + s),
    zvDone: (code) => { if (finishRun) finishRun(code); },
  });
  keyName = module._malloc(16);
  const rate = audio ? audio.sampleRate : 44100;

  // Starts a run (none may be going) and resolves with its exit code.
  const beginRun = (kind, name, args) => {
    dropSound();
    window.zvTest.done = false;
    window.zvTest.code = null;
    let finish;
    const ended = new Promise((resolve) => { finish = resolve; });
    finishRun = finish;
    run = { kind, ended };
    // A call refused before its run begins returns at once.
    Promise.resolve(module.ccall(name, 'number', ['number', 'number', 'string'], args, { async: true }))
      .then(finish);
    return ended.then((code) => {
      run = null;
      finishRun = null;
      window.zvTest.code = code;
      window.zvTest.done = true;
      return code;
    });
  };
  const endRun = async () => {
    if (!run) return;
    const { ended } = run;
    module._zv_stop();
    await ended;
  };

  // --- the modes
  const demoSection = $('demo');
  const playerSection = $('player');
  const showMode = (mode) => {
    document.body.dataset.mode = mode;
    demoSection.hidden = mode !== 'demo';
    playerSection.hidden = mode !== 'player';
    $('show-demo').setAttribute('aria-pressed', String(mode === 'demo'));
    $('show-player').setAttribute('aria-pressed', String(mode === 'player'));
  };
  let mode = null;
  const startDemo = () => {
    text.textContent = '';
    canvas.style.display = 'none';
    text.style.display = 'block';
    answer.style.display = 'block';
    $('skip').hidden = true;
    const ended = beginRun('demo', 'zv_run', [rate, test ? 1 : 0, params.get('keys') || '']);
    if (test && params.has('answer')) press(params.get('answer'));
    ended.then(() => { answer.style.visibility = 'hidden'; });
  };
  // Changes of mode and of the module take turns: each one ends the run
  // going before it starts its own, whatever the listener clicks meanwhile.
  let turns = Promise.resolve();
  const inTurn = (step) => {
    turns = turns.then(step).catch((e) => console.error(e));
    return turns;
  };
  // The demo starts again when it has ended; the player keeps its module.
  const switchMode = async (next) => {
    if (mode === next && (next === 'player' || run)) return;
    mode = next;
    history.replaceState(null, '', location.pathname + location.search + (next === 'player' ? '#player' : ''));
    await endRun();
    showMode(next);
    if (next === 'demo') startDemo();
  };
  const toMode = (next) => inTurn(() => switchMode(next));
  $('show-demo').addEventListener('click', () => { wakeAudio(); toMode('demo'); });
  $('show-player').addEventListener('click', () => toMode('player'));

  // --- the player
  const playButton = $('play');
  const wavButton = $('wav');
  let rendering = false;
  let renderable = false;  // the module held loaded
  const offerWav = (yes) => {
    renderable = yes;
    wavButton.disabled = !yes || rendering;
  };
  // One button stops the song playing, or plays the module held again.
  const showPlaying = (playing) => {
    playButton.textContent = playing ? 'Stop' : 'Play';
    playButton.disabled = !playing && !renderable;
  };
  const playHeld = () => {
    message('');
    showPlaying(true);
    const ended = beginRun('player', 'zv_play', [rate, test ? 1 : 0, test ? params.get('script') || '' : '']);
    ended.then((code) => {
      if (code === 1) offerWav(false);
      if (!run) showPlaying(false);
    });
  };
  const dropModule = async () => {
    await switchMode('player');
    await endRun();
    loadedName = '';
    message('');
    $('view').textContent = '';
    $('info').textContent = '';
    offerWav(false);
    showPlaying(false);
  };
  const startModule = async (file) => {
    await dropModule();
    if (file.size > kMaxModuleBytes) {
      message(`${file.name}: the file is larger than the 64 MB a module may have here`);
      return;
    }
    const bytes = new Uint8Array(await file.arrayBuffer());
    const data = module._malloc(Math.max(1, bytes.length));
    module.HEAPU8.set(bytes, data);
    const name = cString(file.name);
    loadedName = file.name;
    const stored = module._zv_store_module(data, bytes.length, name);
    module._free(name);
    if (stored !== 0) return;
    offerWav(true);
    playHeld();
  };
  $('demo-song').addEventListener('click', () => {
    wakeAudio();
    inTurn(async () => {
      await dropModule();
      module._zv_use_demo_song();
      loadedName = 'zwipo.xm';
      offerWav(true);
      playHeld();
    });
  });
  const playFile = (file) => {
    wakeAudio();
    inTurn(() => startModule(file));
  };
  $('file').addEventListener('change', (e) => {
    const file = e.target.files[0];
    e.target.value = '';
    if (file) playFile(file);
  });
  playButton.addEventListener('click', () => {
    wakeAudio();
    inTurn(async () => {
      if (run && run.kind === 'player') await endRun();
      else if (!run && renderable) playHeld();
    });
  });
  // A module dropped anywhere on the page plays, in either mode.
  document.addEventListener('dragover', (e) => {
    e.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', () => document.body.classList.remove('dragging'));
  document.addEventListener('drop', (e) => {
    e.preventDefault();
    document.body.classList.remove('dragging');
    const file = e.dataTransfer && e.dataTransfer.files[0];
    if (file) playFile(file);
  });

  // The render goes a stretch of music at a time, the page live between them.
  wavButton.addEventListener('click', async () => {
    if (rendering || !renderable) return;
    rendering = true;
    wavButton.disabled = true;
    const progress = $('progress');
    const wavName = loadedName.replace(/\.[^.]*$/, '') + '.wav';
    try {
      if (module._zv_render_start(Number($('rate').value)) !== 0) return;
      for (;;) {
        const done = module._zv_render_step(kRenderStepMs);
        if (done < 0) return;
        progress.textContent = `rendering ${Math.floor(done / 10)} %`;
        if (done === 1000) break;
        await new Promise((resolve) => setTimeout(resolve, 0));
      }
      const at = module._zv_render_data();
      const wav = new Blob([module.HEAPU8.slice(at, at + module._zv_render_size())], { type: 'audio/wav' });
      module._zv_render_end();
      const link = document.createElement('a');
      link.href = URL.createObjectURL(wav);
      link.download = wavName;
      document.body.appendChild(link);
      link.click();
      link.remove();
      setTimeout(() => URL.revokeObjectURL(link.href), 60000);
      progress.textContent = `${wavName}: ${(wav.size / 1048576).toFixed(1)} MB`;
      window.zvTest.wav = { name: wavName, size: wav.size };
    } finally {
      rendering = false;
      offerWav(renderable);
    }
  });

  document.addEventListener('keydown', (e) => {
    if (!run || e.ctrlKey || e.altKey || e.metaKey) return;
    const name = keyNames[e.key] || (e.key.length === 1 ? e.key : null);
    if (!name) return;
    e.preventDefault();
    wakeAudio();
    press(name);
  });
  // Buttons for the keys, for a page without a keyboard: each presses its key
  // for the run going (the player's keys do nothing to the demo, and Escape
  // cuts a scene).
  for (const button of document.querySelectorAll('button[data-key]')) {
    button.addEventListener('click', () => {
      wakeAudio();
      press(button.dataset.key);
    });
  }
  $('yes').addEventListener('click', () => { wakeAudio(); press('y'); });
  $('no').addEventListener('click', () => { wakeAudio(); press('n'); });

  window.addEventListener('hashchange', () => toMode(location.hash === '#player' ? 'player' : 'demo'));
  toMode(location.hash === '#player' ? 'player' : 'demo');
  window.zvTest.ready = true;
})();
