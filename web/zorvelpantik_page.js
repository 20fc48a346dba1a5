// The page around the emulated PC. Two modes: the demo (the text screen, the
// canvas for the graphics mode) and the player (modules dropped on the page
// or chosen, as a playlist; gf1play's live view and keys, a seek bar and
// the order list's songs, the card at work (zorvelpantik_card.js), and a
// module's render as a WAV download). The
// sound goes through WebAudio, the keys to the run.
//
// With ?test in the address the runs go in virtual time without the host's
// pace: the demo's keys from ?keys= (as --keys takes them; the text screen's
// answer from ?answer=, or from the page's keys and buttons), the player's
// commands from ?script= (as --script takes them), and what the screen
// showed, the sound's hash (from the last seek on) and the player's trace
// are left in window.zvTest for a test to read. #player in the address opens the player.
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
    playlist: [], places: [], card: null, scopeFrames: 0, scopeHashes: [], patternRows: [], pattern: null,
    position: 0, songs: null, seeks: [], firstSound: null, songsAt: null,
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
  Object.defineProperty(window.zvTest, 'audioState', { get: () => (audio ? audio.state : 'none') });
  // A browser lets sound start only inside a user's gesture: the first tap
  // or click anywhere resumes the context, within that gesture.
  const wakeAudio = () => { if (audio && audio.state !== 'running') audio.resume(); };
  for (const type of ['pointerdown', 'touchend', 'click', 'keydown']) {
    document.addEventListener(type, wakeAudio, { capture: true });
  }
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
  // The listener (or the page) ended the run: the playlist does not play on.
  let stopAsked = false;
  let finishRun = null;
  // Text that changes often, as one text node's value written only when it
  // changes: a new node, or the same text again, would have the browser lay
  // the page out again.
  const showText = (element, s) => {
    const node = element.firstChild;
    if (node && node.nodeType === Node.TEXT_NODE && !node.nextSibling) {
      if (node.nodeValue !== s) node.nodeValue = s;
    } else {
      element.textContent = s;
    }
  };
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
  window.zvTest.stop = () => {
    stopAsked = true;
    return module && run ? module._zv_stop() : 0;
  };

  // The live view, a box per line: a line whose text stays is not laid out
  // or painted again.
  const view = $('view');
  const viewLines = [];
  const showView = (s) => {
    // A line break at the end starts no line.
    const lines = s ? s.replace(/\n$/, '').split('\n') : [];
    while (viewLines.length > lines.length) viewLines.pop().remove();
    while (viewLines.length < lines.length) {
      const line = document.createElement('div');
      line.appendChild(document.createTextNode(''));
      viewLines.push(view.appendChild(line));
    }
    lines.forEach((text, i) => {
      const node = viewLines[i].firstChild;
      if (node.nodeValue !== text) node.nodeValue = text;
    });
  };
  const card = new CardView({
    picture: $('card-picture'), status: $('card-status'), sample: $('sample-name'),
  }, (channel, solo) => { if (module && run && run.kind === 'player') module._zv_channel_click(channel, solo ? 1 : 0); },
  test);
  // Drawn only while shown: a hidden page or a closed box costs nothing.
  const cardShown = () => card.show(!document.hidden && $('card-box').open);
  document.addEventListener('visibilitychange', cardShown);
  $('card-box').addEventListener('toggle', cardShown);
  document.addEventListener('visibilitychange', () => drawPattern());
  $('pattern-box').addEventListener('toggle', () => drawPattern());
  // What the card's picture has cost so far, for figures.
  window.zvTest.drawing = () => ({ ms: card.drawMs, draws: card.draws });
  window.addEventListener('resize', () => card.request());

  // The pattern as it plays: its rows, scrolled so that the playing one
  // stands in the middle, on a bar that moves with it, and the order list,
  // whose buttons move the song to their order. A row moves the bar and the
  // scroll only: the rows' text changes with the order.
  const orders = $('orders');
  const patternText = $('pattern');
  const patternRows = document.createTextNode('');
  const playingBar = document.createElement('div');
  playingBar.className = 'playing';
  // The lines shown above and below the playing one, and a line's height in
  // CSS pixels (#pattern's line-height).
  const kPatternAround = 8;
  const kPatternLine = 16;
  const kPatternPad = '\n'.repeat(kPatternAround);
  // What the song's pattern is (rows: its text, line: the playing row's),
  // and what the view shows of it.
  const pattern = { rows: '', line: -1, order: -1, textShown: null, lineShown: -1 };
  let orderShown = -1;
  const showOrders = (patterns) => {
    orders.textContent = '';
    orderShown = -1;
    patterns.forEach((pattern, i) => {
      const li = document.createElement('li');
      const button = document.createElement('button');
      button.textContent = `${i}:${pattern}`;
      button.title = `order ${i}, pattern ${pattern}`;
      button.addEventListener('click', () => { if (module && run && run.kind === 'player') module._zv_order(i); });
      li.appendChild(button);
      orders.appendChild(li);
    });
  };
  const showPattern = (rows, order, row, line, seconds) => {
    if (test && window.zvTest.patternRows.length < 20000) window.zvTest.patternRows.push({ seconds, order, row });
    if (rows) pattern.rows = rows;
    pattern.line = line;
    pattern.order = order;
    window.zvTest.pattern = { order, row, rows: pattern.rows };
    drawPattern();
  };
  const forgetPattern = () => {
    Object.assign(pattern, { rows: '', line: -1, order: -1, textShown: null, lineShown: -1 });
    patternText.textContent = '';
  };
  const drawPattern = () => {
    if (document.hidden || !$('pattern-box').open) {
      // A box closed forgets its scroll.
      pattern.lineShown = -1;
      return;
    }
    const { line, order } = pattern;
    if (pattern.textShown !== pattern.rows) {
      if (patternText.firstChild !== patternRows) patternText.replaceChildren(patternRows, playingBar);
      // Blank lines around the rows let the first and the last stand in the middle too.
      patternRows.nodeValue = kPatternPad + pattern.rows + '\n' + kPatternPad;
      // The bar as wide as the rows and their margins, or the box where that is wider.
      const rowsWidth = (() => {
        const range = document.createRange();
        range.selectNodeContents(patternRows);
        return range.getBoundingClientRect().width;
      })();
      playingBar.style.width = `calc(${rowsWidth}px + 0.6em)`;
      pattern.textShown = pattern.rows;
      pattern.lineShown = -1;
    }
    if (line !== pattern.lineShown) {
      playingBar.style.transform = `translateY(${(kPatternAround + line) * kPatternLine}px)`;
      patternText.scrollTop = line * kPatternLine;
      pattern.lineShown = line;
    }
    if (order !== orderShown) {
      const buttons = orders.querySelectorAll('button');
      if (buttons[orderShown]) buttons[orderShown].removeAttribute('aria-current');
      if (buttons[order]) {
        buttons[order].setAttribute('aria-current', 'true');
        orders.scrollLeft = buttons[order].offsetLeft - orders.offsetLeft - orders.clientWidth / 2;
      }
      orderShown = order;
    }
  };

  // The seek bar: the time played and the song's length, once the search
  // has found it; moved (dragged, clicked or by its keys) it plays the song
  // from there. The songs of the order list, where it holds several, in a
  // chooser.
  const seekBar = $('seek');
  const songsBox = $('songs-box');
  const songChooser = $('songs');
  // length: the song's in seconds, null until known; dragging: the bar is
  // held; wanted: a seek asked for that the run has not taken yet.
  const seek = { length: null, dragging: false, wanted: null };
  const clock = (seconds) => {
    const whole = Math.max(0, Math.floor(seconds));
    return `${Math.floor(whole / 60)}:${String(whole % 60).padStart(2, '0')}`;
  };
  const played = $('played');
  const showBarAt = (seconds) => {
    const shown = clock(seconds);
    if (shown === played.textContent) return;
    showText(played, shown);
    seekBar.setAttribute('aria-valuetext', shown);
  };
  const showPlayed = (seconds) => {
    window.zvTest.position = seconds;
    if (seek.dragging || seek.wanted !== null) return;
    showBarAt(seconds);
    // The bar holds whole seconds (its step): the nearest one.
    const at = String(Math.round(Math.min(seconds, Number(seekBar.max))));
    if (seek.length !== null && seekBar.value !== at) seekBar.value = at;
  };
  const forgetSongs = () => {
    seek.length = null;
    seek.dragging = false;
    seek.wanted = null;
    seekBar.disabled = true;
    seekBar.max = '0';
    seekBar.value = '0';
    showBarAt(0);
    $('length').textContent = '--:--';
    songChooser.textContent = '';
    songsBox.hidden = true;
    window.zvTest.songs = null;
  };
  // Each line: first order, length in seconds, 1 when it ended by itself.
  const showSongs = (text, current) => {
    const songs = text.trim().split('\n').map((line) => {
      const [firstOrder, seconds, ended] = line.split(' ').map(Number);
      return { firstOrder, seconds, ended: ended === 1 };
    });
    window.zvTest.songs = songs;
    if (window.zvTest.songsAt === null) window.zvTest.songsAt = performance.now();
    songChooser.textContent = '';
    songs.forEach((song, i) => {
      const option = document.createElement('option');
      option.value = String(i);
      const ms = Math.round(song.seconds * 1000);
      const length = `${Math.floor(ms / 60000)}:${String(Math.floor(ms / 1000) % 60).padStart(2, '0')}.` +
        String(ms % 1000).padStart(3, '0');
      option.textContent = `${i + 1}: from order ${song.firstOrder}, ${length}` + (song.ended ? '' : ' (cut at the cap)');
      songChooser.appendChild(option);
    });
    songsBox.hidden = songs.length < 2;
    if (current < 0) return;
    songChooser.value = String(current);
    seek.length = songs[current].seconds;
    $('length').textContent = clock(seek.length);
    seekBar.max = String(Math.ceil(seek.length));
    seekBar.disabled = !run || run.kind !== 'player';
  };
  const seekTo = (seconds) => {
    seek.dragging = false;
    if (!module || !run || run.kind !== 'player') return;
    seek.wanted = seconds;
    showBarAt(seconds);
    if (!module._zv_seek(Math.round(seconds * 1000))) seek.wanted = null;
  };
  seekBar.addEventListener('input', () => {
    seek.dragging = true;
    showBarAt(Number(seekBar.value));
  });
  seekBar.addEventListener('change', () => seekTo(Number(seekBar.value)));
  songChooser.addEventListener('change', () => {
    if (module && run && run.kind === 'player') module._zv_song(Number(songChooser.value));
  });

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
      if (window.zvTest.firstSound === null) window.zvTest.firstSound = performance.now();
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
      showView(s);
      window.zvTest.view = s;
      ++window.zvTest.views;
    },
    zvInfo: (s) => {
      $('info').textContent = s;
      window.zvTest.info = s;
    },
    zvTrace: (csv) => { window.zvTest.trace = csv; },
    zvOrders: (patterns) => showOrders(patterns ? patterns.split(',').map(Number) : []),
    zvPattern: (rows, order, pattern, row, line, seconds) => showPattern(rows, order, row, line, seconds),
    zvScopes: (ptr, frames, voices) => {
      if (card.channels !== voices) card.start(voices);
      card.scopes(module.HEAP16, ptr, frames, voices);
    },
    zvVoices: (ptr, count, active, rateMilliHz, muted) => card.voicesNow(module.HEAP32, ptr, count, active, rateMilliHz, muted),
    zvPlace: (first, instrument, sample, name, address, bytes) => card.place(first, instrument, sample, name, address, bytes),
    zvPlayed: (seconds) => showPlayed(seconds),
    zvSongs: (text, current) => showSongs(text, current),
    zvSeek: (seconds) => {
      // What the page holds of the sound and the voices is from before.
      dropSound();
      card.start(card.channels);
      seek.wanted = null;
      showPlayed(seconds);
      window.zvTest.seeks.push(seconds);
      if (test) {
        window.zvTest.soundHash = 0x811c9dc5;
        window.zvTest.soundFrames = 0;
      }
    },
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
    stopAsked = true;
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
  // --- the playlist: the modules given at once, played in turn (or, with
  // shuffle, any other one next). A song that ends by itself, or a file that
  // cannot play, gives way to the next; one the listener stops does not.
  const list = { items: [], current: -1, shuffle: false, before: [] };
  const listElement = $('playlist');
  const showList = () => {
    listElement.textContent = '';
    list.items.forEach((item, i) => {
      const li = document.createElement('li');
      li.textContent = item.name + (item.fault ? ': ' + item.fault : '');
      if (item.fault) li.className = 'fault';
      if (i === list.current) li.setAttribute('aria-current', 'true');
      li.addEventListener('click', () => inTurn(() => playItem(i, true)));
      listElement.appendChild(li);
    });
    $('list-controls').hidden = list.items.length < 2;
    window.zvTest.playlist = list.items.map((item, i) => ({ name: item.name, fault: item.fault, played: item.played,
                                                           current: i === list.current }));
  };
  const nextIndex = () => {
    const n = list.items.length;
    if (list.shuffle && n > 1) {
      const pick = Math.floor(Math.random() * (n - 1));
      return pick >= list.current ? pick + 1 : pick;
    }
    return list.current + 1 < n ? list.current + 1 : -1;
  };
  const playOn = () => {
    const next = nextIndex();
    if (next >= 0 && !stopAsked) inTurn(() => playItem(next, false));
  };
  const playHeld = () => {
    stopAsked = false;
    showPlaying(true);
    forgetSongs();
    window.zvTest.seeks = [];
    window.zvTest.firstSound = null;
    window.zvTest.songsAt = null;
    const item = list.items[list.current];
    const ended = beginRun('player', 'zv_play', [rate, test ? 1 : 0, test ? params.get('script') || '' : '']);
    ended.then((code) => {
      if (code === 1) offerWav(false);
      if (item) {
        if (code === 1) item.fault = window.zvTest.message.slice(item.name.length + 2);
        else if (code === 0) item.played = true;
        showList();
      }
      if (!run) {
        showPlaying(false);
        seekBar.disabled = true;
      }
      if (code >= 0 && item === list.items[list.current]) playOn();
    });
  };
  // keepMessage: a fault of the module before stays on show.
  const dropModule = async (keepMessage) => {
    await switchMode('player');
    await endRun();
    loadedName = '';
    if (!keepMessage) message('');
    showView('');
    $('info').textContent = '';
    card.place(true, -1, -1, '', 0, 0);
    card.start(0);
    showOrders([]);
    forgetSongs();
    forgetPattern();
    window.zvTest.patternRows = [];
    offerWav(false);
    showPlaying(false);
  };
  // Plays the list's item i; byListener: chosen rather than reached.
  const playItem = async (i, byListener) => {
    await dropModule(!byListener);
    if (list.current >= 0 && list.current !== i) list.before.push(list.current);
    list.current = i;
    const item = list.items[i];
    item.fault = '';
    showList();
    loadedName = item.name;
    if (!item.file) {
      module._zv_use_demo_song();
    } else {
      const refuse = (why) => {
        message(`${item.name}: ${why}`);
        item.fault = why;
        showList();
        playOn();
      };
      if (item.file.size > kMaxModuleBytes) {
        refuse('the file is larger than the 64 MB a module may have here');
        return;
      }
      const bytes = new Uint8Array(await item.file.arrayBuffer());
      const data = module._malloc(Math.max(1, bytes.length));
      module.HEAPU8.set(bytes, data);
      const name = cString(item.name);
      const stored = module._zv_store_module(data, bytes.length, name);
      module._free(name);
      if (stored !== 0) {
        refuse(window.zvTest.message.slice(item.name.length + 2));
        return;
      }
    }
    offerWav(true);
    playHeld();
  };
  // Modules given at once form the playlist, in their order; the first plays.
  const playFiles = (files) => {
    wakeAudio();
    if (!files.length) return;
    inTurn(async () => {
      list.items = files.map((file) => ({ name: file.name, file, fault: '', played: false }));
      list.current = -1;
      list.before = [];
      await playItem(0, true);
    });
  };
  $('demo-song').addEventListener('click', () => {
    wakeAudio();
    inTurn(async () => {
      list.items = [{ name: 'zwipo.xm', file: null, fault: '', played: false }];
      list.current = -1;
      list.before = [];
      await playItem(0, true);
    });
  });
  $('file').addEventListener('change', (e) => {
    const files = [...e.target.files];
    e.target.value = '';
    playFiles(files);
  });
  $('next').addEventListener('click', () => inTurn(async () => {
    const next = nextIndex();
    if (next >= 0) await playItem(next, true);
  }));
  $('prev').addEventListener('click', () => inTurn(async () => {
    const before = list.before.length ? list.before.pop() : list.current - 1;
    if (before >= 0) {
      await playItem(before, true);
      list.before.pop();
    }
  }));
  $('shuffle').addEventListener('click', () => {
    list.shuffle = !list.shuffle;
    $('shuffle').setAttribute('aria-pressed', String(list.shuffle));
  });
  $('solo').addEventListener('click', () => {
    card.solo = !card.solo;
    $('solo').setAttribute('aria-pressed', String(card.solo));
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
    if (e.dataTransfer) playFiles([...e.dataTransfer.files]);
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

  const barKeys = new Set(['ArrowLeft', 'ArrowRight', 'ArrowUp', 'ArrowDown', 'Home', 'End', 'PageUp', 'PageDown']);
  document.addEventListener('keydown', (e) => {
    if (!run || e.ctrlKey || e.altKey || e.metaKey) return;
    // A chooser takes every key, the seek bar those that move it.
    if (e.target instanceof Element &&
        (e.target.matches('select') || (e.target.matches('input[type="range"]') && barKeys.has(e.key)))) return;
    const name = keyNames[e.key] || (e.key.length === 1 ? e.key : null);
    if (!name) return;
    e.preventDefault();
    wakeAudio();
    if (name === 'q' || name === 'esc') stopAsked = true;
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
