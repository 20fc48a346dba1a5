// The page in headless Chromium against the native headless run: in test mode
// the page runs in virtual time and hands over a hash of every frame (frame,
// palette, CRTC 09h) and of its sound at 44.1 kHz; the native program writes
// the same records with --dump-vga and the same sound with --wav. Each case
// must give the same frames in the same order and the same sound, over the
// span the page made (the native file also holds the resampler's tail).
//
//   node web/test/page_test.js [PAGE_DIR] [NATIVE_BUILD_DIR]
//
// PAGE_DIR defaults to build/web/page, NATIVE_BUILD_DIR to build/default;
// CHROMIUM names the browser (default /usr/bin/chromium).
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const http = require('node:http');
const os = require('node:os');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const root = path.resolve(__dirname, '..', '..');
const pageDir = path.resolve(process.argv[2] || path.join(root, 'build/web/page'));
const nativeDir = path.resolve(process.argv[3] || path.join(root, 'build/default'));
const chromium = process.env.CHROMIUM || '/usr/bin/chromium';

// How the question is answered: in the address, by a key on the page, or by
// one of the page's buttons.
const cases = [
  { name: 'without_card_all_scenes', answer: 'n', by: 'address', keys: '' },
  { name: 'with_card_scenes_and_music', answer: 'y', by: 'address', keys: '' },
  { name: 'escape_cuts_scenes', answer: 'y', by: 'address', keys: '100:esc,900:esc' },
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
  const r = spawnSync(path.join(nativeDir, 'zorvelpantik'), args, { input: c.answer, env: {}, encoding: 'latin1' });
  if (r.status !== 0) throw new Error('native run failed: ' + r.stderr);
  const bytes = fs.readFileSync(dump);
  const frames = [];
  for (let at = 0; at + kRecordBytes <= bytes.length; at += kRecordBytes) frames.push(fnv64(bytes, at, at + kRecordBytes));
  return { frames, sound: wavData(wav), text: r.stdout };
}

function serve(dir) {
  const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm' };
  const server = http.createServer((req, res) => {
    const name = path.normalize(decodeURIComponent(new URL(req.url, 'http://x').pathname)).replace(/^\/+/, '');
    const file = path.join(dir, name || 'index.html');
    if (!file.startsWith(dir + path.sep) || !fs.existsSync(file)) {
      res.writeHead(404);
      res.end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  return new Promise((resolve) => server.listen(0, '127.0.0.1', () => resolve(server)));
}

// Runs the page stops: at the question in test mode, and in the graphics
// mode of a run at the host's pace once it has shown some frames. Either ends
// with exit code 0, as a closed window does.
const stopped = [
  { name: 'stop_at_question', query: { test: '1' }, when: () => document.getElementById('text').textContent.endsWith('?)\n') },
  { name: 'stop_while_paced', query: {}, answer: '#no', when: () => window.zvTest.shown >= 30 },
];

async function stopRun(browser, base, c) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  try {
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
    const problems = errors.map((e) => 'page error: ' + e);
    if (asked !== 1) problems.push('the page had no run to stop: ' + JSON.stringify(asked));
    if (code !== 0) problems.push('the stopped run ended with ' + code);
    return problems;
  } finally {
    await page.close();
  }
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
      code: window.zvTest.code, text: document.getElementById('text').textContent,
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
  return problems;
}

async function main() {
  for (const need of [path.join(pageDir, 'zorvelpantik.wasm'), path.join(nativeDir, 'zorvelpantik'), chromium]) {
    if (!fs.existsSync(need)) {
      console.error(`page_test: ${need} is missing`);
      process.exit(1);
    }
  }
  const scratch = fs.mkdtempSync(path.join(os.tmpdir(), 'zv-page-test-'));
  const server = await serve(pageDir);
  const base = 'http://127.0.0.1:' + server.address().port;
  const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args: ['--no-sandbox'] });
  let passed = 0;
  let failed = 0;
  const report = (name, problems) => {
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
      let problems;
      try {
        problems = compare(c, nativeRun(c, scratch), await pageRun(browser, base, c));
      } catch (e) {
        problems = [e.message];
      }
      report(c.name, problems);
    }
    for (const c of refused) {
      let problems;
      try {
        problems = checkRefused(await pageRun(browser, base, { ...c, answer: 'n', by: 'address' }));
      } catch (e) {
        problems = [e.message];
      }
      report(c.name, problems);
    }
    for (const c of stopped) {
      let problems;
      try {
        problems = await stopRun(browser, base, c);
      } catch (e) {
        problems = [e.message];
      }
      report(c.name, problems);
    }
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
