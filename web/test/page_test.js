// The page in headless Chromium against the native programs.
//
// The demo: in test mode the page runs in virtual time and hands over a hash
// of every frame (frame, palette, CRTC 09h) and of its sound at 44.1 kHz; the
// native program writes the same records with --dump-vga and the same sound
// with --wav. Each case must give the same frames in the same order and the
// same sound, over the span the page made (the native file also holds the
// resampler's tail).
//
// The player: a module given to the page (by its file dialog, or dropped)
// must play with gf1play --trace's row trace, report what gf1play --info
// reports, and its WAV download must be gf1play --render's file; its live
// view follows the keys. After a seek its sound and trace are gf1play
// --render --seek's and --trace --seek's; its songs are --info's, and the
// one chosen plays with --trace --subsong's trace.
//
//   node web/test/page_test.js [PAGE_DIR] [NATIVE_BUILD_DIR]
//
// PAGE_DIR defaults to build/web/page, NATIVE_BUILD_DIR to build/default;
// CHROMIUM names the browser (default /usr/bin/chromium), and ZV_PAGE_TESTS
// a regular expression that picks the cases to run by their names.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const puppeteer = require('puppeteer-core');
const { servePage } = require('./page_server');

const root = path.resolve(__dirname, '..', '..');
const pageDir = path.resolve(process.argv[2] || path.join(root, 'build/web/page'));
const nativeDir = path.resolve(process.argv[3] || path.join(root, 'build/default'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// How the question is answered: in the address, by a key on the page, or by
// one of the page's buttons.
const cases = [
  { name: 'without_card_all_scenes', answer: 'n', by: 'address', keys: '' },
  { name: 'with_card_scenes_and_music', answer: 'y', by: 'address', keys: '' },
  // Also compares the canvas's pixels with the native PNG of the same frames.
  { name: 'escape_cuts_scenes', answer: 'y', by: 'address', keys: '100:esc,900:esc', canvas: true },
  { name: 'answer_by_key', answer: 'y', by: 'key', keys: '' },
  { name: 'answer_by_button', answer: 'n', by: 'button', keys: '' },
];
// Runs the page refuses before they start: exit code -1, nothing shown.
const refused = [
  { name: 'key_script_without_retrace_refused', keys: 'esc' },
  { name: 'key_script_unknown_key_refused', keys: '10:nokey' },
];
// The music must be compared over at least this much of the run.
const kMinSoundFrames = 10 * 44100;
// A page run takes a second or two; this bounds a hung one.
const kPageTimeoutMs = 60000;

const kRecordBytes = 64000 + 768 + 1;

// FNV-1a, 64 bits, in two 32-bit halves: h * (2^40 + 0x1B3) modulo 2^64.
function fnv64(bytes, start, end) {
  let lo = 0x84222325;
  let hi = 0xcbf29ce4;
  for (let i = start; i < end; ++i) {
    lo = (lo ^ bytes[i]) >>> 0;
    const t = lo * 0x1b3;
    const carry = Math.floor(t / 0x100000000);
    hi = (Math.imul(hi, 0x1b3) + carry + (lo << 8)) >>> 0;
    lo = t >>> 0;
  }
  return hi.toString(16).padStart(8, '0') + lo.toString(16).padStart(8, '0');
}

function fnv32(bytes, start, end) {
  let h = 0x811c9dc5;
  for (let i = start; i < end; ++i) h = Math.imul(h ^ bytes[i], 0x01000193) >>> 0;
  return h;
}

// The RGB bytes of an 8-bit RGB PNG without interlace, as the native
// program's --frames writes them.
function pngRgb(file) {
  const b = fs.readFileSync(file);
  const width = b.readUInt32BE(16);
  const height = b.readUInt32BE(20);
  if (b[24] !== 8 || b[25] !== 2 || b[28] !== 0) throw new Error(file + ' is not 8-bit RGB without interlace');
  const parts = [];
  for (let at = 8; at + 8 <= b.length;) {
    const size = b.readUInt32BE(at);
    if (b.toString('latin1', at + 4, at + 8) === 'IDAT') parts.push(b.subarray(at + 8, at + 8 + size));
    at += 12 + size;
  }
  const raw = zlib.inflateSync(Buffer.concat(parts));
  const stride = width * 3;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= 3 ? out[y * stride + x - 3] : 0;
      const up = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= 3 && y > 0 ? out[(y - 1) * stride + x - 3] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += up;
      else if (filter === 3) v += (a + up) >> 1;
      else if (filter === 4) {
        const p = a + up - c;
        const pa = Math.abs(p - a);
        const pb = Math.abs(p - up);
        const pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? up : c;
      }
      out[y * stride + x] = v & 0xff;
    }
  }
  return out;
}

// The sample bytes of a PCM WAV file.
function wavData(file) {
  const b = fs.readFileSync(file);
  for (let at = 12; at + 8 <= b.length;) {
    const id = b.toString('latin1', at, at + 4);
    const size = b.readUInt32LE(at + 4);
    if (id === 'data') return b.subarray(at + 8, at + 8 + size);
    at += 8 + size + (size & 1);
  }
  throw new Error(file + ' has no data chunk');
}

function nativeRun(c, scratch) {
  const dump = path.join(scratch, c.name + '.vga');
  const wav = path.join(scratch, c.name + '.wav');
  const args = ['--headless', '--dos-dir', nativeDir, '--dump-vga', dump, '--wav', wav, '--rate', '44100'];
  if (c.keys) args.push('--keys', c.keys);
  const pictures = path.join(scratch, c.name + '-frames');
  if (c.canvas) {
    fs.mkdirSync(pictures);
    args.push('--frames', pictures);
  }
  const r = spawnSync(path.join(nativeDir, 'zorvelpantik'), args, { input: c.answer, env: {}, encoding: 'latin1' });
  if (r.status !== 0) throw new Error('native run failed: ' + r.stderr);
  const bytes = fs.readFileSync(dump);
  const frames = [];
  for (let at = 0; at + kRecordBytes <= bytes.length; at += kRecordBytes) frames.push(fnv64(bytes, at, at + kRecordBytes));
  const picture = (n) => pngRgb(path.join(pictures, `frame-${String(n).padStart(6, '0')}.png`));
  return { frames, sound: wavData(wav), text: r.stdout, picture };
}

// The modules the player is given: the demo's own song and two of Debian's
// game data, one of each format, and a game's MOD whose order list holds two
// songs.
const kModules = {
  xm: path.join(nativeDir, 'zwipo.xm'),
  mod: '/usr/share/games/tecnoballz/musics/tecnoballz.mod',
  s3m: '/usr/share/pachi/music/credits.s3m',
  twoSongs: '/usr/share/games/tecnoballz/musics/gardien-go.mod',
};
const playerCases = [
  { name: 'player_xm_trace_and_wav', module: 'xm', by: 'dialog', wavRate: '0' },
  { name: 'player_mod_trace_and_wav', module: 'mod', by: 'dialog', wavRate: '44100' },
  { name: 'player_s3m_trace', module: 's3m', by: 'dialog' },
  { name: 'player_demo_song_by_its_button', module: 'xm', by: 'button', wavRate: '48000' },
  { name: 'player_dropped_on_the_demo_with_script', module: 'mod', by: 'drop',
    script: '3:next,5.5:mute 2,8:pause,9:pause,12:order 0,14:bpm 200,20:tempo' },
];

function gf1play(args, cwd) {
  const r = spawnSync(path.join(nativeDir, 'gf1play'), args,
                      { env: {}, cwd, encoding: 'utf8', maxBuffer: 64 << 20 });
  if (r.status !== 0) throw new Error(`gf1play ${args.join(' ')} failed: ${r.stderr}`);
  return r.stdout;
}

// Runs check on a new page and closes the page afterwards; what check finds
// and the page's own errors are the problems.
async function onPage(browser, check) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    const problems = await check(page);
    return problems.concat(errors.map((e) => 'page error: ' + e));
  } finally {
    await page.close();
  }
}

// Gives the page the module: through the file dialog, dropped on the page as
// a file with its own name, or (the demo's song) by the player's button.
async function giveModule(page, file, by) {
  await page.waitForFunction(() => window.zvTest && window.zvTest.ready, { timeout: kPageTimeoutMs, polling: 20 });
  if (by === 'button') {
    await page.click('#demo-song');
    return;
  }
  if (by === 'dialog') {
    const input = await page.$('#file');
    await input.uploadFile(file);
    return;
  }
  const data = fs.readFileSync(file).toString('base64');
  await page.evaluate((name, data) => {
    const bytes = Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0));
    const transfer = new DataTransfer();
    transfer.items.add(new File([bytes], name));
    document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
  }, path.basename(file), data);
}

async function waitFile(file, size) {
  const end = Date.now() + kPageTimeoutMs;
  while (Date.now() < end) {
    if (fs.existsSync(file) && fs.statSync(file).size === size) return;
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
  throw new Error(`${file} was not downloaded`);
}

async function playerRun(browser, base, c, scratch) {
  const file = c.file || kModules[c.module];
  const args = ['--trace', file];
  if (c.script) args.push('--script', c.script);
  const nativeTrace = gf1play(args);
  const downloads = fs.mkdtempSync(path.join(scratch, 'downloads-'));
  return onPage(browser, async (page) => {
    const session = await page.createCDPSession();
    await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: downloads });
    const query = new URLSearchParams({ test: '1' });
    if (c.script) query.set('script', c.script);
    // The dropped module finds the demo at its question and takes the page over.
    await page.goto(base + '/index.html?' + query + (c.by === 'drop' ? '' : '#player'));
    if (c.by === 'drop') {
      await page.waitForFunction(() => document.getElementById('text').textContent.endsWith('?)\n'),
                                 { timeout: kPageTimeoutMs, polling: 50 });
    }
    await giveModule(page, file, c.by);
    await page.waitForFunction(() => window.zvTest.trace !== null && window.zvTest.done,
                               { timeout: kPageTimeoutMs, polling: 50 });
    const web = await page.evaluate(() => ({
      trace: window.zvTest.trace, code: window.zvTest.code, view: window.zvTest.view, message: window.zvTest.message,
      info: document.getElementById('info').textContent,
      player: !document.getElementById('player').hidden,
    }));
    const problems = [];
    if (web.code !== 0) problems.push(`the player ended with ${web.code} (${web.message})`);
    if (c.message !== undefined && web.message !== c.message) problems.push('message ' + JSON.stringify(web.message));
    if (!web.player) problems.push('the player is not shown');
    if (web.trace !== nativeTrace) {
      const a = web.trace.split('\n');
      const b = nativeTrace.split('\n');
      const line = a.findIndex((l, i) => l !== b[i]);
      problems.push(`trace line ${line + 1}: ${JSON.stringify(a[line])} != ${JSON.stringify(b[line])}`);
    }
    if (!web.view.includes('order ')) problems.push('no live view: ' + JSON.stringify(web.view));
    const info = gf1play(['--info', path.basename(file)], path.dirname(file));
    if (web.info !== info) problems.push(`the module's report ${JSON.stringify(web.info.slice(0, 200))} is not --info's`);
    if (c.wavRate) {
      await page.select('#rate', c.wavRate);
      await page.click('#wav');
      await page.waitForFunction(() => window.zvTest.wav !== null, { timeout: kPageTimeoutMs, polling: 50 });
      const wav = await page.evaluate(() => window.zvTest.wav);
      const downloaded = path.join(downloads, wav.name);
      await waitFile(downloaded, wav.size);
      const rendered = path.join(scratch, c.name + '.wav');
      gf1play(['--render', rendered, '--rate', c.wavRate === '0' ? 'native' : c.wavRate, file]);
      if (!fs.readFileSync(downloaded).equals(fs.readFileSync(rendered))) {
        problems.push(`the WAV download (${wav.size} bytes) is not gf1play's render (${fs.statSync(rendered).size})`);
      }
    }
    return problems;
  });
}

// At the host's pace: the live view shows the song and follows gf1play's keys
// (a channel muted, the pause), and q ends the run.
async function playerKeys(browser, base) {
  return onPage(browser, async (page) => {
    const viewHas = (pattern) => page.waitForFunction((p) => new RegExp(p, 'm').test(window.zvTest.view),
                                                     { timeout: kPageTimeoutMs, polling: 20 }, pattern);
    await page.goto(base + '/index.html#player');
    await giveModule(page, kModules.mod, 'dialog');
    await viewHas('^order +\\d+/');
    const view = await page.evaluate(() => window.zvTest.view);
    const problems = [];
    for (const channel of [' 1 ', ' 4 ']) {
      if (!view.split('\n').some((l) => l.startsWith(channel))) problems.push(`no line for channel${channel}`);
    }
    await page.keyboard.press('1');
    await viewHas('^ 1M .*muted');
    await page.keyboard.press('Space');
    await viewHas('PAUSED');
    // The page's pause button is the space key.
    await page.click('#keys button[data-key="space"]');
    await page.waitForFunction(() => !window.zvTest.view.includes('PAUSED'), { timeout: kPageTimeoutMs, polling: 20 });
    await page.keyboard.press('ArrowRight');
    await viewHas('^order +1/');
    // The render goes on beside the playing, which plays on meanwhile.
    const viewsBefore = await page.evaluate(() => window.zvTest.views);
    await page.click('#wav');
    await page.waitForFunction(() => window.zvTest.wav !== null, { timeout: kPageTimeoutMs, polling: 50 });
    await page.waitForFunction((n) => window.zvTest.views > n + 5, { timeout: kPageTimeoutMs, polling: 20 }, viewsBefore);
    const sound = await page.evaluate(() => ({ audio: window.zvTest.audio, played: window.zvTest.played }));
    if (sound.audio !== 'worklet') problems.push('the sound plays through ' + sound.audio);
    if (!(sound.played > 0)) problems.push('no sound played');
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 20 });
    const code = await page.evaluate(() => window.zvTest.code);
    if (code !== 0) problems.push('q ended the run with ' + code);
    // Play starts the module again from its beginning, and the same button stops it.
    await page.waitForFunction(() => document.getElementById('play').textContent === 'Play',
                               { timeout: kPageTimeoutMs, polling: 20 });
    await page.click('#play');
    await viewHas('^order +0/');
    await page.click('#play');
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 20 });
    return problems;
  });
}

// A second module given while the first is still being taken plays in its
// place: the runs take turns, and the one left going ends by q.
async function playerSecondModule(browser, base) {
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html#player');
    await page.waitForFunction(() => window.zvTest && window.zvTest.ready, { timeout: kPageTimeoutMs, polling: 20 });
    // Both dropped in one task: the MOD first, the XM while the MOD is read.
    const files = [kModules.mod, kModules.xm].map((f) => [path.basename(f), fs.readFileSync(f).toString('base64')]);
    await page.evaluate((files) => {
      for (const [name, data] of files) {
        const transfer = new DataTransfer();
        transfer.items.add(new File([Uint8Array.from(atob(data), (ch) => ch.charCodeAt(0))], name));
        document.body.dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true, cancelable: true }));
      }
    }, files);
    await page.waitForFunction(() => window.zvTest.view.startsWith('gf1play  zwipo\n'),
                               { timeout: kPageTimeoutMs, polling: 20 });
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 20 });
    const web = await page.evaluate(() => ({ code: window.zvTest.code, view: window.zvTest.view }));
    const problems = [];
    if (web.code !== 0) problems.push('q ended the run with ' + web.code);
    if (!web.view.startsWith('gf1play  zwipo\n')) problems.push('the view shows ' + JSON.stringify(web.view.split('\n')[0]));
    return problems;
  });
}

// A hidden page gets no animation frames: the player plays on by timers.
async function playerHidden(browser, base) {
  return onPage(browser, async (page) => {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(Document.prototype, 'hidden', { get: () => true });
      window.requestAnimationFrame = () => 0;
    });
    await page.goto(base + '/index.html#player');
    await giveModule(page, kModules.mod, 'dialog');
    await page.waitForFunction(() => /order .* 0:02(\/\d+:\d\d)?\n/.test(window.zvTest.view), { timeout: kPageTimeoutMs, polling: 50 });
    const played = await page.evaluate(() => window.zvTest.played);
    const problems = [];
    if (!(played > 44100)) problems.push(`${played} frames played`);
    return problems;
  });
}

// Where the browser has no audio worklets, the page plays the sound itself.
async function soundWithoutWorklet(browser, base) {
  return onPage(browser, async (page) => {
    await page.evaluateOnNewDocument(() => {
      Object.defineProperty(BaseAudioContext.prototype, 'audioWorklet', { get: () => undefined });
    });
    await page.goto(base + '/index.html');
    await page.waitForFunction(() => document.getElementById('text').textContent.endsWith('?)\n'),
                               { timeout: kPageTimeoutMs, polling: 50 });
    await page.click('#yes');
    await page.waitForFunction(() => window.zvTest.played > 22050, { timeout: kPageTimeoutMs, polling: 50 });
    const audio = await page.evaluate(() => window.zvTest.audio);
    const problems = [];
    if (audio !== 'script processor') problems.push('the sound plays through ' + audio);
    return problems;
  });
}

// A file that is no module: the player says why, as gf1play does, and offers no WAV.
async function playerRefuses(browser, base, scratch) {
  const junk = path.join(scratch, 'notes.txt');
  fs.writeFileSync(junk, 'these are no patterns\n'.repeat(100));
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html?test=1#player');
    await giveModule(page, junk, 'dialog');
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 20 });
    const web = await page.evaluate(() => ({
      code: window.zvTest.code, message: document.getElementById('message').textContent,
      wav: document.getElementById('wav').disabled,
    }));
    const problems = [];
    if (web.code !== 1) problems.push('the run ended with ' + web.code);
    if (web.message !== 'notes.txt: not a recognised module format (or the file breaks the limits of its format)') {
      problems.push('message ' + JSON.stringify(web.message));
    }
    if (!web.wav) problems.push('a WAV is offered');
    return problems;
  });
}

// An S3M of FM channels only, which the loader skips: the song ends at once,
// as gf1play's does (its trace, its empty render), and the page says why, as
// gf1play does on stderr.
async function playerNothingToPlay(browser, base, scratch) {
  const file = path.join(scratch, 'fm.s3m');
  const head = Buffer.alloc(0x70);
  head.write('fm only', 0, 'latin1');
  head[28] = 0x1a;
  head[29] = 16;
  [2, 1, 1, 0, 0x1320, 2].forEach((v, i) => head.writeUInt16LE(v, 0x20 + 2 * i));
  head.write('SCRM', 44, 'latin1');
  Buffer.from([64, 6, 125, 0xb0]).copy(head, 0x30);
  for (let ch = 0; ch < 32; ++ch) head[0x40 + ch] = ch < 9 ? 16 + ch : 0xff;
  Buffer.from([0, 0xff]).copy(head, 0x60);
  head.writeUInt16LE(7, 0x62);  // the AdLib instrument at 70h
  head.writeUInt16LE(12, 0x64);  // the pattern at C0h
  const instrument = Buffer.alloc(0x50);
  instrument[0] = 2;
  instrument.write('organ', 0x30, 'latin1');
  instrument.write('SCRI', 0x4c, 'latin1');
  const rows = Buffer.concat([Buffer.from([0x20, 0x40, 1, 0x21, 0x44, 1]), Buffer.alloc(64)]);
  const length = Buffer.alloc(2);
  length.writeUInt16LE(rows.length + 2);
  fs.writeFileSync(file, Buffer.concat([head, instrument, length, rows]));
  const native = spawnSync(path.join(nativeDir, 'gf1play'), ['--trace', file], { env: {}, encoding: 'utf8' });
  const said = native.stderr.trim();
  const prefix = `gf1play: ${file}: `;
  if (native.status !== 0 || !said.startsWith(prefix) || said.includes('\n')) {
    return [`gf1play --trace of the FM song: exit code ${native.status}, ${JSON.stringify(native.stderr)}`];
  }
  if (native.stdout !== 'time_s,order,pattern,row,speed,bpm\nend,0.000000\n') {
    return ['gf1play --trace of the FM song: ' + JSON.stringify(native.stdout)];
  }
  return playerRun(browser, base, { name: 'player_nothing_to_play', file, by: 'dialog', wavRate: '44100',
                                    message: 'fm.s3m: ' + said.slice(prefix.length) }, scratch);
}

// The card at work, in test mode: each scope's frames are what gf1play
// renders of that voice alone (its channel's stem), and the memory strip's places are
// --info --json's; the card's picture has its active voices and their rate.
async function playerCardAtWork(browser, base, scratch) {
  const file = kModules.mod;
  const json = JSON.parse(gf1play(['--info', '--json', file]));
  const places = [];
  json.instruments.forEach((instrument, i) => instrument.samples.forEach((sample, j) => {
    if (sample.cardAddress !== null) {
      places.push({ instrument: i, sample: j, name: sample.name, address: sample.cardAddress, bytes: sample.sampleLength });
    }
  }));
  // Channel n+1 plays on voice n: its stem is that voice alone.
  const voices = [0, 2];
  const stems = path.join(scratch, 'stems');
  gf1play(['--stems', stems, '--rate', 'native', file]);
  const native = voices.map((v) => wavData(path.join(stems, `${path.basename(file, path.extname(file))}-0${v + 1}.wav`)));
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html?test=1#player');
    await giveModule(page, file, 'dialog');
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 50 });
    const web = await page.evaluate(() => ({
      code: window.zvTest.code, frames: window.zvTest.scopeFrames, hashes: window.zvTest.scopeHashes,
      places: window.zvTest.places, card: window.zvTest.card,
      status: document.getElementById('card-status').textContent,
    }));
    const problems = [];
    if (web.code !== 0) problems.push('the player ended with ' + web.code);
    if (web.hashes.length !== json.channelCount) problems.push(`${web.hashes.length} scopes for ${json.channelCount} channels`);
    if (web.frames < kMinSoundFrames) problems.push(`the scopes had only ${web.frames} frames`);
    voices.forEach((v, i) => {
      const bytes = web.frames * 4;
      if (bytes > native[i].length) problems.push(`voice ${v}: ${web.frames} frames, gf1play ${native[i].length / 4}`);
      else if (fnv32(native[i], 0, bytes) !== web.hashes[v]) problems.push(`voice ${v}'s scope is not its sound alone`);
    });
    if (JSON.stringify(web.places) !== JSON.stringify(places)) {
      problems.push(`the places ${JSON.stringify(web.places).slice(0, 200)} are not --info --json's`);
    }
    if (!web.card || web.card.active !== 14 || web.card.rateMilliHz !== 44100000) {
      problems.push('the card shows ' + JSON.stringify(web.card && { active: web.card.active, rate: web.card.rateMilliHz }));
    }
    if (web.status !== '14 active voices, 44100 Hz output') problems.push('the card status ' + JSON.stringify(web.status));
    return problems;
  });
}

// The pattern view follows the song: in test mode, at every picture of it,
// its playing row is the row gf1play --trace has playing at that time.
async function playerPatternFollows(browser, base) {
  const file = kModules.xm;
  const trace = gf1play(['--trace', file]).trim().split('\n').slice(1, -1).map((l) => l.split(',').map(Number));
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html?test=1#player');
    await giveModule(page, file, 'dialog');
    // Once, at a row away from the pattern's ends: the line on the playing
    // row's bar, and where the bar stands in the box.
    const bar = await (await page.waitForFunction(() => {
      const playing = window.zvTest.pattern;
      if (!playing || playing.row < 9 || playing.row > 40) return null;
      const box = document.getElementById('pattern');
      const shown = box.querySelector('.playing');
      const at = shown ? shown.getBoundingClientRect().top - box.getBoundingClientRect().top : NaN;
      return { row: playing.row, at, line: box.textContent.split('\n')[Math.round((at + box.scrollTop) / 16)] };
    }, { timeout: kPageTimeoutMs, polling: 'raf' })).jsonValue();
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 50 });
    const web = await page.evaluate(() => ({ rows: window.zvTest.patternRows, last: window.zvTest.pattern,
                                             orders: document.querySelectorAll('#orders button').length }));
    const problems = [];
    // The playing row stands on the bar, eight rows down the box.
    if (bar.at !== 8 * 16) problems.push(`the playing row's bar is ${bar.at} px down the pattern`);
    const number = bar.row.toString(16).toUpperCase().padStart(2, '0') + ' |';
    if (!bar.line || !bar.line.startsWith(number)) {
      problems.push(`the bar is on ${JSON.stringify(bar.line)}, the row playing is ${number}`);
    }
    if (web.rows.length < 50) problems.push(`only ${web.rows.length} pictures of the pattern`);
    let at = -1;
    const rowsSeen = new Set();
    for (const shot of web.rows) {
      while (at + 1 < trace.length && trace[at + 1][0] <= shot.seconds) ++at;
      if (at < 0) continue;
      const [, order, , row] = trace[at];
      rowsSeen.add(`${order}:${row}`);
      if (shot.order !== order || shot.row !== row) {
        problems.push(`at ${shot.seconds.toFixed(6)} s the pattern shows ${shot.order}:${shot.row}, the trace ${order}:${row}`);
        break;
      }
    }
    if (rowsSeen.size < 20) problems.push(`the pattern showed only ${rowsSeen.size} rows`);
    const json = JSON.parse(gf1play(['--info', '--json', file]));
    if (web.orders !== json.songLength) problems.push(`${web.orders} orders listed of ${json.songLength}`);
    const columns = web.last ? web.last.rows.split('\n')[0].split('|').length - 1 : 0;
    if (columns !== json.channelCount) problems.push(`${columns} columns for ${json.channelCount} channels`);
    return problems;
  });
}

// At the host's pace: a click on a scope mutes its channel, a shift-click
// hears that channel alone; the memory strip's marks stand where sounding
// voices read, inside a sample's place.
async function playerScopeClicks(browser, base) {
  return onPage(browser, async (page) => {
    const viewHas = (pattern) => page.waitForFunction((p) => new RegExp(p, 'm').test(window.zvTest.view),
                                                     { timeout: kPageTimeoutMs, polling: 20 }, pattern);
    await page.setViewport({ width: 800, height: 900 });
    await page.goto(base + '/index.html#player');
    await giveModule(page, kModules.mod, 'dialog');
    await viewHas('^order +\\d+/');
    await page.waitForFunction(() => {
      const t = window.zvTest;
      return t.card && t.card.voices.some((v) => v.volume > 0 && !(v.control & 1) &&
        t.places.some((p) => v.readingAt >= p.address && v.readingAt < p.address + p.bytes));
    }, { timeout: kPageTimeoutMs, polling: 20 });
    const scope = async (channel, modifiers) => {
      const box = await (await page.$('#card-picture')).boundingBox();
      const cell = box.width / 4;
      for (const key of modifiers) await page.keyboard.down(key);
      await page.mouse.click(box.x + cell * (channel + 0.5), box.y + 22);
      for (const key of modifiers) await page.keyboard.up(key);
    };
    await scope(0, []);
    await viewHas('^ 1M ');
    await scope(2, ['Shift']);
    await viewHas('^ 2M ');
    const view = await page.evaluate(() => window.zvTest.view);
    const problems = [];
    // The memory strip lies below the row of four scopes: the pointer over
    // the middle of a sample's place (one a few pixels wide) names that sample.
    const box = await (await page.$('#card-picture')).boundingBox();
    const places = await page.evaluate(() => window.zvTest.places);
    let named = 0;
    for (const place of places) {
      if ((place.bytes / 0x100000) * box.width < 4) continue;
      await page.mouse.move(box.x + (box.width * (place.address + place.bytes / 2)) / 0x100000, box.y + 44 + 6 + 14);
      const shown = await page.evaluate(() => document.getElementById('sample-name').textContent);
      const expected = `${place.name || '(no name)'}: ${place.address.toString(16).toUpperCase()}h, ${place.bytes} bytes`;
      if (shown !== expected) problems.push(`over ${JSON.stringify(place)} the strip names ${JSON.stringify(shown)}`);
      ++named;
    }
    if (named < 3) problems.push(`only ${named} of the ${places.length} places are wide enough to point at`);
    for (const [line, muted] of [[' 1', true], [' 2', true], [' 3', false], [' 4', true]]) {
      const shown = view.split('\n').find((l) => l.startsWith(line));
      if (!shown || shown.startsWith(line + 'M') !== muted) problems.push(`channel${line} ${muted ? 'not ' : ''}muted: ${shown}`);
    }
    // A click on an order in the order list plays from there.
    await page.click('#orders li:nth-child(3) button');
    await viewHas('^order +2/');
    await page.waitForFunction(() => window.zvTest.pattern && window.zvTest.pattern.order === 2 &&
      document.querySelector('#orders li:nth-child(3) button').getAttribute('aria-current') === 'true',
                               { timeout: kPageTimeoutMs, polling: 20 });
    await page.keyboard.press('q');
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 20 });
    return problems;
  });
}

// Three files chosen at once form a playlist: the two modules play in turn,
// and the file between them that is no module is named with its fault.
async function playerPlaylist(browser, base, scratch) {
  const junk = path.join(scratch, 'notes.txt');
  fs.writeFileSync(junk, 'these are no patterns\n'.repeat(100));
  const fault = 'not a recognised module format (or the file breaks the limits of its format)';
  const lastTrace = gf1play(['--trace', kModules.s3m]);
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html?test=1#player');
    await page.waitForFunction(() => window.zvTest && window.zvTest.ready, { timeout: kPageTimeoutMs, polling: 20 });
    await (await page.$('#file')).uploadFile(kModules.mod, junk, kModules.s3m);
    await page.waitForFunction(() => window.zvTest.playlist.length === 3 && window.zvTest.playlist[2].played &&
                               window.zvTest.done, { timeout: 3 * kPageTimeoutMs, polling: 50 });
    const web = await page.evaluate(() => ({
      list: window.zvTest.playlist, message: window.zvTest.message, trace: window.zvTest.trace,
      items: [...document.querySelectorAll('#playlist li')].map((li) => ({
        text: li.textContent, fault: li.classList.contains('fault'), current: li.getAttribute('aria-current') })),
    }));
    const problems = [];
    const names = web.list.map((item) => item.name).join(', ');
    if (names !== 'tecnoballz.mod, notes.txt, credits.s3m') problems.push('the playlist is ' + names);
    if (!web.list[0].played || web.list[0].fault) problems.push('the first module: ' + JSON.stringify(web.list[0]));
    if (web.list[1].played || web.list[1].fault !== fault) problems.push('the file between: ' + JSON.stringify(web.list[1]));
    if (web.message !== 'notes.txt: ' + fault) problems.push('message ' + JSON.stringify(web.message));
    if (!web.items[1].fault || web.items[1].text !== 'notes.txt: ' + fault) problems.push('its line ' + JSON.stringify(web.items[1]));
    if (web.items[2].current !== 'true' || web.items.filter((i) => i.current).length !== 1) {
      problems.push('the current module is not the last: ' + JSON.stringify(web.items));
    }
    if (web.trace !== lastTrace) problems.push('the last module did not play as gf1play --trace');
    return problems;
  });
}

// Moves the seek bar to each time in turn (in one task: the run takes them
// in their order), as a listener's drag or keys end.
async function seekBar(page, seconds) {
  await page.evaluate((times) => {
    const bar = document.getElementById('seek');
    for (const t of times) {
      bar.value = String(t);
      bar.dispatchEvent(new Event('input'));
      bar.dispatchEvent(new Event('change'));
    }
  }, seconds);
}

// Test mode, the demo's song: the sound after a seek is gf1play --render
// --seek's, byte for byte, and the voices' sound each channel's --stems
// --seek file. A seek forward plays on from where the song is (30 s, then
// 40 s at once), a seek back starts the song again (from past 50 s back to
// 30 s); the trace at the end is --trace --seek 30's.
async function playerSeek(browser, base, scratch) {
  const file = kModules.xm;
  const native = {};
  for (const at of [30, 40]) {
    const wav = path.join(scratch, `seek-${at}.wav`);
    gf1play(['--render', wav, '--seek', String(at), file]);
    native[at] = wavData(wav);
  }
  const stems = path.join(scratch, 'seek-stems');
  gf1play(['--stems', stems, '--rate', 'native', '--seek', '30', file]);
  const voices = [0, 3];
  const stem = voices.map((v) => wavData(path.join(stems, `zwipo-0${v + 1}.wav`)));
  const trace = gf1play(['--trace', '--seek', '30', file]);
  const length = JSON.parse(gf1play(['--info', '--json', file])).subsongs[0].seconds;
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html?test=1#player');
    await giveModule(page, file, 'dialog');
    await page.waitForFunction(() => !document.getElementById('seek').disabled, { timeout: kPageTimeoutMs, polling: 5 });
    const problems = [];
    const bar = await page.evaluate(() => ({ max: document.getElementById('seek').max,
                                             length: document.getElementById('length').textContent,
                                             chooser: document.getElementById('songs-box').hidden }));
    if (bar.max !== String(Math.ceil(length))) problems.push(`the bar reaches ${bar.max} s for a song of ${length} s`);
    if (bar.length !== `${Math.floor(length / 60)}:${String(Math.floor(length % 60)).padStart(2, '0')}`) {
      problems.push('the length shows ' + bar.length);
    }
    if (!bar.chooser) problems.push('a song chooser for the one song');
    await seekBar(page, [30, 40]);
    // Ten seconds of sound from 40 s on; then, at the page's next turn, back to 30 s.
    const forward = await page.evaluate((frames) => new Promise((resolve) => {
      const id = setInterval(() => {
        const t = window.zvTest;
        if (t.seeks.length < 2 || t.soundFrames < frames) return;
        clearInterval(id);
        const got = { frames: t.soundFrames, hash: t.soundHash, position: t.position };
        const bar = document.getElementById('seek');
        bar.value = '30';
        bar.dispatchEvent(new Event('change'));
        resolve(got);
      }, 0);
    }), kMinSoundFrames);
    if (forward.position < 50) problems.push(`${forward.position} s played when 10 s from 40 s were heard`);
    if (forward.frames * 4 > native[40].length || fnv32(native[40], 0, forward.frames * 4) !== forward.hash) {
      problems.push(`the ${forward.frames} frames after the seek to 40 s are not --render --seek 40's`);
    }
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 50 });
    const web = await page.evaluate(() => ({
      code: window.zvTest.code, seeks: window.zvTest.seeks, frames: window.zvTest.soundFrames,
      hash: window.zvTest.soundHash, trace: window.zvTest.trace, scopeFrames: window.zvTest.scopeFrames,
      scopes: window.zvTest.scopeHashes, played: document.getElementById('played').textContent,
    }));
    if (web.code !== 0) problems.push('the player ended with ' + web.code);
    if (JSON.stringify(web.seeks) !== '[30,40,30]') problems.push('the seeks ' + JSON.stringify(web.seeks));
    if (web.frames < (length - 30) * 44100 - 4410) problems.push(`only ${web.frames} frames after the seek back`);
    if (web.frames * 4 > native[30].length || fnv32(native[30], 0, web.frames * 4) !== web.hash) {
      problems.push(`the ${web.frames} frames after the seek back to 30 s are not --render --seek 30's`);
    }
    voices.forEach((v, i) => {
      const bytes = web.scopeFrames * 4;
      if (web.scopeFrames < kMinSoundFrames || bytes > stem[i].length || fnv32(stem[i], 0, bytes) !== web.scopes[v]) {
        problems.push(`voice ${v}'s ${web.scopeFrames} scope frames after the seek are not its --stems --seek 30 file`);
      }
    });
    if (web.trace !== trace) problems.push('the trace is not --trace --seek 30\'s');
    if (web.played !== '1:26') problems.push('the bar shows ' + web.played + ' at the end');
    return problems;
  });
}

// Test mode, a MOD whose order list holds two songs: the music starts before
// the search for them is over; the chooser lists --info --json's songs, and
// the second one chosen plays with --trace --subsong 2's trace.
async function playerSubsongs(browser, base) {
  const file = kModules.twoSongs;
  const songs = JSON.parse(gf1play(['--info', '--json', file])).subsongs;
  const trace = gf1play(['--trace', '--subsong', '2', file]);
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html?test=1#player');
    await giveModule(page, file, 'dialog');
    await page.waitForFunction(() => window.zvTest.songs !== null, { timeout: kPageTimeoutMs, polling: 5 });
    const problems = [];
    const listed = await page.evaluate(() => ({
      songs: window.zvTest.songs, firstSound: window.zvTest.firstSound, songsAt: window.zvTest.songsAt,
      hidden: document.getElementById('songs-box').hidden,
      options: [...document.querySelectorAll('#songs option')].map((o) => o.textContent),
    }));
    if (songs.length < 2) problems.push(`--info lists ${songs.length} songs`);
    const same = listed.songs.length === songs.length && listed.songs.every((song, i) =>
      song.firstOrder === songs[i].firstOrder && song.ended === songs[i].ended &&
      Math.abs(song.seconds - songs[i].seconds) < 1e-6);
    if (!same) problems.push(`the songs ${JSON.stringify(listed.songs)} are not --info's ${JSON.stringify(songs)}`);
    if (listed.options[1] !== `2: from order ${songs[1].firstOrder}, 0:06.521`) problems.push('the chooser lists ' + listed.options);
    if (listed.hidden) problems.push('no song chooser');
    if (!(listed.firstSound !== null && listed.firstSound < listed.songsAt)) {
      problems.push(`the first sound (${listed.firstSound}) did not come before the songs (${listed.songsAt})`);
    }
    await page.select('#songs', '1');
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 50 });
    const web = await page.evaluate(() => ({ code: window.zvTest.code, trace: window.zvTest.trace,
                                             chosen: document.getElementById('songs').value,
                                             length: document.getElementById('length').textContent }));
    if (web.code !== 0) problems.push('the player ended with ' + web.code);
    if (web.trace !== trace) problems.push('the trace is not --trace --subsong 2\'s');
    if (web.chosen !== '1' || web.length !== '0:06') problems.push(`song ${web.chosen} of ${web.length} shown`);
    return problems;
  });
}

// At the host's pace: the seek bar takes its own keys (an arrow moves it,
// not the order) and leaves the player's to the player, a channel muted stays muted through a seek back (a new
// start of the song), and End seeks to the song's end, which ends the run.
async function playerSeekBarKeys(browser, base) {
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html#player');
    await giveModule(page, kModules.twoSongs, 'dialog');
    await page.waitForFunction(() => !document.getElementById('seek').disabled && /^order +\d+\//m.test(window.zvTest.view),
                               { timeout: kPageTimeoutMs, polling: 20 });
    const problems = [];
    await page.focus('#seek');
    const before = await page.evaluate(() => ({ position: window.zvTest.position,
                                                order: Number(/^order +(\d+)\//m.exec(window.zvTest.view)[1]) }));
    for (let i = 0; i < 3; ++i) await page.keyboard.press('ArrowRight');
    await page.waitForFunction(() => window.zvTest.seeks.length === 3, { timeout: kPageTimeoutMs, polling: 20 });
    const web = await page.evaluate(() => ({ seeks: window.zvTest.seeks,
                                             order: Number(/^order +(\d+)\//m.exec(window.zvTest.view)[1]) }));
    if (!(web.seeks[2] >= before.position + 2)) problems.push(`the arrows sought to ${web.seeks} from ${before.position} s`);
    // Three seconds on cross at most one order's end (its 64 rows take 6.4 s); three order keys would pass three.
    if (web.order > before.order + 1) problems.push(`the arrows on the bar moved the song from order ${before.order} to ${web.order}`);
    // The player's own keys reach it from the bar.
    await page.keyboard.press('2');
    await page.waitForFunction(() => /^ 2M /m.test(window.zvTest.view), { timeout: kPageTimeoutMs, polling: 20 });
    await page.keyboard.press('ArrowLeft');
    await page.waitForFunction(() => window.zvTest.seeks.length === 4, { timeout: kPageTimeoutMs, polling: 20 });
    const back = await page.evaluate(() => window.zvTest.views);
    await page.waitForFunction((n) => window.zvTest.views > n + 2, { timeout: kPageTimeoutMs, polling: 20 }, back);
    if (!/^ 2M /m.test(await page.evaluate(() => window.zvTest.view))) problems.push('the seek back unmuted channel 2');
    await page.keyboard.press('End');
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 20 });
    const end = await page.evaluate(() => ({ code: window.zvTest.code, seeks: window.zvTest.seeks,
                                             disabled: document.getElementById('seek').disabled }));
    if (end.code !== 0) problems.push('the seek past the end ended the run with ' + end.code);
    if (end.seeks[4] !== 84) problems.push('End sought to ' + end.seeks[4]);
    if (!end.disabled) problems.push('the bar seeks with no run');
    return problems;
  });
}

// A phone: 360x640 with touch, in a browser that lets sound start only in a
// user's gesture. Nothing reaches past the screen's edge, the controls are
// big enough for a finger, and the first tap starts the sound.
async function phone(base) {
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true,
                                           args: ['--no-sandbox', '--autoplay-policy=document-user-activation-required'] });
  try {
    return await onPage(browser, async (page) => {
      await page.setViewport({ width: 360, height: 640, isMobile: true, hasTouch: true, deviceScaleFactor: 2 });
      const problems = [];
      const overflow = () => page.evaluate(() => {
        const width = document.documentElement.clientWidth;
        const out = [];
        if (document.documentElement.scrollWidth > width) out.push(`the page is ${document.documentElement.scrollWidth} px wide`);
        // What scrolls inside a box that fits (a long order list, a wide pattern) is no overflow.
        const scrolled = (e) => {
          for (let p = e.parentElement; p; p = p.parentElement) {
            if (['auto', 'scroll', 'hidden'].includes(getComputedStyle(p).overflowX)) return true;
          }
          return false;
        };
        for (const e of document.body.querySelectorAll('*')) {
          const r = e.getBoundingClientRect();
          if (!r.width || scrolled(e)) continue;
          if (r.left < -0.5 || r.right > width + 0.5) out.push(`${e.tagName.toLowerCase()}#${e.id} spans ${Math.round(r.left)}..${Math.round(r.right)}`);
          if (e.matches('button, select, input[type="range"]') && r.height < 44) {
            out.push(`${e.tagName.toLowerCase()}#${e.id} ${JSON.stringify(e.textContent)} is ${Math.round(r.height)} px high`);
          }
        }
        return out;
      });
      await page.goto(base + '/index.html');
      await page.waitForFunction(() => window.zvTest && window.zvTest.ready, { timeout: kPageTimeoutMs, polling: 20 });
      problems.push(...(await overflow()).map((p) => 'demo: ' + p));
      await page.goto(base + '/index.html#player');
      await page.waitForFunction(() => window.zvTest && window.zvTest.ready, { timeout: kPageTimeoutMs, polling: 20 });
      const before = await page.evaluate(() => window.zvTest.audioState);
      if (before !== 'suspended') problems.push(`the sound is ${before} before any tap`);
      await page.tap('#demo-song');
      await page.waitForFunction(() => window.zvTest.audioState === 'running' && window.zvTest.played > 4410 &&
                                 /^order +\d+\//m.test(window.zvTest.view), { timeout: kPageTimeoutMs, polling: 20 });
      problems.push(...(await overflow()).map((p) => 'player: ' + p));
      return problems;
    });
  } finally {
    await browser.close();
  }
}

// Runs the page stops: at the question in test mode, and in the graphics
// mode of a run at the host's pace once it has shown some frames. Either ends
// with exit code 0, as a closed window does.
const stopped = [
  { name: 'stop_at_question', query: { test: '1' }, when: () => document.getElementById('text').textContent.endsWith('?)\n') },
  { name: 'stop_while_paced', query: {}, answer: '#no', when: () => window.zvTest.shown >= 30 },
];

async function stopRun(browser, base, c) {
  return onPage(browser, async (page) => {
    await page.goto(base + '/index.html?' + new URLSearchParams(c.query));
    if (c.answer) {
      await page.waitForFunction(() => document.getElementById('text').textContent.endsWith('?)\n'),
                                 { timeout: kPageTimeoutMs, polling: 50 });
      await page.click(c.answer);
    }
    await page.waitForFunction(c.when, { timeout: kPageTimeoutMs, polling: 20 });
    const asked = await page.evaluate(() => window.zvTest.stop());
    await page.waitForFunction(() => window.zvTest.done, { timeout: kPageTimeoutMs, polling: 50 });
    const code = await page.evaluate(() => window.zvTest.code);
    const problems = [];
    if (asked !== 1) problems.push('the page had no run to stop: ' + JSON.stringify(asked));
    if (code !== 0) problems.push('the stopped run ended with ' + code);
    return problems;
  });
}

function checkRefused(web) {
  const problems = [];
  if (web.code !== -1) problems.push('the page run ended with ' + web.code);
  if (web.frames.length) problems.push(`${web.frames.length} frames shown`);
  return problems;
}

async function pageRun(browser, base, c) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
    const query = new URLSearchParams({ test: '1', keys: c.keys });
    if (c.by === 'address') query.set('answer', c.answer);
    await page.goto(base + '/index.html?' + query);
    if (c.by !== 'address') {
      await page.waitForFunction(() => document.getElementById('text').textContent.endsWith('?)\n'),
                                 { timeout: kPageTimeoutMs, polling: 50 });
      if (c.by === 'key') await page.keyboard.press(c.answer === 'y' ? 'KeyY' : 'KeyN');
      else await page.click(c.answer === 'y' ? '#yes' : '#no');
    }
    await page.waitForFunction(() => window.zvTest && window.zvTest.done, { timeout: kPageTimeoutMs, polling: 100 });
    const result = await page.evaluate(() => ({
      frames: window.zvTest.frames, soundFrames: window.zvTest.soundFrames, soundHash: window.zvTest.soundHash,
      code: window.zvTest.code, text: document.getElementById('text').textContent, canvas: window.zvTest.canvas,
    }));
    if (errors.length) throw new Error('page error: ' + errors.join('; '));
    return result;
  } finally {
    await page.close();
  }
}

function compare(c, native, web) {
  const problems = [];
  if (web.code !== 0) problems.push('the page run ended with ' + web.code);
  if (web.text !== native.text.replace(/\r/g, '')) problems.push(`text ${JSON.stringify(web.text)} != ${JSON.stringify(native.text)}`);
  if (web.frames.length !== native.frames.length) problems.push(`${web.frames.length} frames, native ${native.frames.length}`);
  const first = web.frames.findIndex((h, i) => h !== native.frames[i]);
  if (first >= 0) problems.push(`frame ${first + 1} differs`);
  const bytes = web.soundFrames * 4;
  if (c.answer === 'y' && web.soundFrames < kMinSoundFrames) problems.push(`only ${web.soundFrames} sound frames`);
  if (bytes > native.sound.length) problems.push(`${web.soundFrames} sound frames, native ${native.sound.length / 4}`);
  else if (fnv32(native.sound, 0, bytes) !== web.soundHash) problems.push('the sound differs');
  if (c.canvas) {
    if (web.canvas.length < 20) problems.push(`only ${web.canvas.length} canvas pictures kept`);
    for (const shot of web.canvas) {
      const rgb = native.picture(shot.frame);
      if (fnv32(rgb, 0, rgb.length) !== shot.hash) {
        problems.push(`the canvas at frame ${shot.frame} is not the native picture`);
        break;
      }
    }
  }
  return problems;
}

async function main() {
  const needs = [path.join(pageDir, 'zorvelpantik.wasm'), path.join(nativeDir, 'zorvelpantik'),
                 path.join(nativeDir, 'gf1play'), chromium, ...Object.values(kModules)];
  for (const need of needs) {
    if (!fs.existsSync(need)) {
      console.error(`page_test: ${need} is missing`);
      process.exit(1);
    }
  }
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zv-page-test-'));
  const server = await servePage(pageDir);
  const base = 'http://127.0.0.1:' + server.address().port;
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ['--no-sandbox'] });
  let passed = 0;
  let failed = 0;
  const only = process.env.ZV_PAGE_TESTS ? new RegExp(process.env.ZV_PAGE_TESTS) : null;
  // Runs one case: its problems, or the error that stopped it, fail it.
  const run = async (name, check) => {
    if (only && !only.test(name)) return;
    let problems;
    try {
      problems = await check();
    } catch (e) {
      problems = [e.message];
    }
    if (problems.length) {
      ++failed;
      console.log(`FAIL ${name}: ${problems.join('; ')}`);
    } else {
      ++passed;
      console.log(`ok   ${name}`);
    }
  };
  try {
    for (const c of cases) {
      await run(c.name, async () => compare(c, nativeRun(c, scratch), await pageRun(browser, base, c)));
    }
    for (const c of refused) {
      await run(c.name, async () => checkRefused(await pageRun(browser, base, { ...c, answer: 'n', by: 'address' })));
    }
    for (const c of stopped) await run(c.name, () => stopRun(browser, base, c));
    for (const c of playerCases) await run(c.name, () => playerRun(browser, base, c, scratch));
    await run('player_view_follows_keys', () => playerKeys(browser, base));
    await run('player_refuses_what_is_no_module', () => playerRefuses(browser, base, scratch));
    await run('player_nothing_to_play_ends_at_once', () => playerNothingToPlay(browser, base, scratch));
    await run('player_second_module_takes_over', () => playerSecondModule(browser, base));
    await run('player_plays_on_in_a_hidden_page', () => playerHidden(browser, base));
    await run('player_scopes_and_card_memory_are_the_card', () => playerCardAtWork(browser, base, scratch));
    await run('player_pattern_follows_the_trace', () => playerPatternFollows(browser, base));
    await run('player_scope_and_order_clicks', () => playerScopeClicks(browser, base));
    await run('player_playlist_plays_on_past_a_fault', () => playerPlaylist(browser, base, scratch));
    await run('player_seek_gives_the_render_from_there', () => playerSeek(browser, base, scratch));
    await run('player_subsongs_listed_and_chosen', () => playerSubsongs(browser, base));
    await run('player_seek_bar_keys_and_past_the_end', () => playerSeekBarKeys(browser, base));
    await run('phone_fits_360_and_first_tap_sounds', () => phone(base));
    await run('sound_without_worklet', () => soundWithoutWorklet(browser, base));
  } finally {
    await browser.close();
    server.close();
    fs.rmSync(scratch, { recursive: true, force: true });
  }
  console.log(`${passed} passed, ${failed} failed`);
  process.exit(failed ? 1 : 0);
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
