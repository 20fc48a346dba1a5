// Figures of the page in headless Chromium: the size of what a browser
// downloads (gzipped), how soon the demo's question shows after the page is
// asked for and the first scene after the answer, and how long the player
// takes for a module's first sound, its row trace and its WAV render, against gf1play's
// render of the same module when a native build is at hand; and what the
// player costs the page's thread at the host's pace, with the card's picture
// (scopes, memory, voice bars) and the pattern shown, and with both closed.
//
//   node bench/time_page.js [-p PAGE_DIR] [-b NATIVE_BUILD_DIR] [-r RUNS] [-c] [MODULE...]
//
// -c measures only the player's cost at the host's pace, RUNS times with the
// views shown and closed in turn.
// PAGE_DIR defaults to build/web/page, NATIVE_BUILD_DIR to build/default;
// the modules default to the demo's song and two of Debian's game data.
// CHROMIUM names the browser (default /usr/bin/chromium). Runs after the
// first are timed with the browser's cache warm.
'use strict';
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const zlib = require('node:zlib');

const root = path.resolve(__dirname, '..');
const puppeteer = require(path.join(root, 'web/node_modules/puppeteer-core'));
const { servePage } = require(path.join(root, 'web/test/page_server'));

function options(argv) {
  const o = { pageDir: path.join(root, 'build/web/page'), nativeDir: path.join(root, 'build/default'), runs: 5,
              costOnly: false, modules: [] };
  for (let i = 0; i < argv.length; ++i) {
    const a = argv[i];
    if (a === '-p') o.pageDir = path.resolve(argv[++i]);
    else if (a === '-b') o.nativeDir = path.resolve(argv[++i]);
    else if (a === '-r') o.runs = Number(argv[++i]);
    else if (a === '-c') o.costOnly = true;
    else if (a === '-h' || a === '--help') {
      console.log('usage: node bench/time_page.js [-p PAGE_DIR] [-b NATIVE_BUILD_DIR] [-r RUNS] [-c] [MODULE...]');
      process.exit(0);
    } else o.modules.push(path.resolve(a));
  }
  if (!Number.isInteger(o.runs) || o.runs < 1) {
    console.error('time_page: RUNS must be a positive number');
    process.exit(2);
  }
  if (!o.modules.length) {
    o.modules = [path.join(o.nativeDir, 'zwipo.xm'), '/usr/share/games/tecnoballz/musics/tecnoballz.mod',
                 '/usr/share/pachi/music/credits.s3m'].filter((f) => fs.existsSync(f));
  }
  return o;
}

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];
const ms = (x) => `${Math.round(x)} ms`;

async function pageLoads(browser, base, runs) {
  const question = [];
  const firstScene = [];
  for (let i = 0; i < runs; ++i) {
    const page = await browser.newPage();
    const start = Date.now();
    await page.goto(base + '/index.html');
    await page.waitForFunction(() => document.getElementById('text').textContent.endsWith('?)\n'), { polling: 2 });
    question.push(Date.now() - start);
    const answered = Date.now();
    await page.click('#no');
    await page.waitForFunction(() => window.zvTest.shown > 0, { polling: 2 });
    firstScene.push(Date.now() - answered);
    await page.close();
  }
  return { question, firstScene };
}

// How soon the player's first sound comes after the module is given, in
// test mode (the sound's frames are counted there as the run makes them).
async function playerStarts(browser, base, file, runs) {
  const starts = [];
  for (let i = 0; i < runs; ++i) {
    const page = await browser.newPage();
    await page.goto(base + '/index.html?test#player');
    await page.waitForFunction(() => window.zvTest.ready, { polling: 5 });
    const start = Date.now();
    await (await page.$('#file')).uploadFile(file);
    await page.waitForFunction(() => window.zvTest.soundFrames > 0, { timeout: 60000, polling: 2 });
    starts.push(Date.now() - start);
    await page.close();
  }
  return starts;
}

async function playerFigures(browser, base, file) {
  const page = await browser.newPage();
  await page.goto(base + '/index.html?test#player');
  await page.waitForFunction(() => window.zvTest.ready, { polling: 5 });
  const start = Date.now();
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => window.zvTest.done && window.zvTest.trace, { timeout: 600000, polling: 5 });
  const trace = Date.now() - start;
  const music = Number(/end,([\d.]+)/.exec(await page.evaluate(() => window.zvTest.trace))[1]);
  const rendering = Date.now();
  await page.click('#wav');
  await page.waitForFunction(() => window.zvTest.wav, { timeout: 600000, polling: 5 });
  const render = Date.now() - rendering;
  await page.close();
  return { trace, render, music };
}

// The processor time, in seconds, of the browser and each process under it
// (the page's renderer with its workers and audio thread, the compositor's
// GPU process), by process.
function browserCpuSeconds(rootPid) {
  const tick = 100;  // the kernel's USER_HZ, the unit of /proc's times
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    let stat;
    try {
      stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
    } catch {
      continue;  // the process has ended
    }
    // The fields after the command's name, which may hold spaces: state, ppid, ...
    const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
    parents.set(Number(entry), Number(fields[1]));
    times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / tick);
  }
  const ours = new Map();
  for (const [pid, seconds] of times) {
    for (let p = pid; p > 1; p = parents.get(p) ?? 0) {
      if (p === rootPid) {
        ours.set(pid, seconds);
        break;
      }
    }
  }
  return ours;
}

// What the browser's processes took between two readings: those alive at
// both (a page closed before holds its renderer's time no longer).
function cpuBetween(before, after) {
  let total = 0;
  for (const [pid, seconds] of after) if (before.has(pid)) total += seconds - before.get(pid);
  return total;
}

// A module played at the host's pace for a stretch: the page's main thread
// busy (all its tasks: the run, the view, the drawing) as a share of one
// core, the whole browser's processor time as a share, the card picture's
// own drawing per frame on the main thread, and its frame rate.
async function drawingCost(browser, base, file, shown) {
  const kSeconds = 10;
  const page = await browser.newPage();
  await page.setViewport({ width: 1000, height: 900 });
  await page.goto(base + '/index.html#player');
  await page.waitForFunction(() => window.zvTest.ready, { polling: 5 });
  if (!shown) {
    await page.evaluate(() => {
      for (const id of ['card-box', 'pattern-box']) document.getElementById(id).open = false;
    });
  }
  await (await page.$('#file')).uploadFile(file);
  await page.waitForFunction(() => /^order +\d+\//m.test(window.zvTest.view), { polling: 20 });
  await new Promise((resolve) => setTimeout(resolve, 1000));
  const session = await page.createCDPSession();
  await session.send('Performance.enable');
  const busy = async () => (await session.send('Performance.getMetrics')).metrics.find((m) => m.name === 'TaskDuration').value;
  const pid = browser.process().pid;
  const before = { busy: await busy(), drawing: await page.evaluate(() => window.zvTest.drawing()), at: Date.now(),
                   cpu: browserCpuSeconds(pid) };
  await new Promise((resolve) => setTimeout(resolve, kSeconds * 1000));
  const after = { busy: await busy(), drawing: await page.evaluate(() => window.zvTest.drawing()), at: Date.now(),
                  cpu: browserCpuSeconds(pid) };
  await page.close();
  const seconds = (after.at - before.at) / 1000;
  const draws = after.drawing.draws - before.drawing.draws;
  return { busy: (after.busy - before.busy) / seconds, cpu: cpuBetween(before.cpu, after.cpu) / seconds, draws: draws / seconds,
           perDraw: draws ? (after.drawing.ms - before.drawing.ms) / draws : 0,
           drawShare: (after.drawing.ms - before.drawing.ms) / 1000 / seconds };
}

async function playerCosts(browser, base, modules, runs) {
  console.log('\nthe player at the host\'s pace, the page\'s main thread (share of one core):');
  const pct = (x) => `${(x * 100).toFixed(1)} %`;
  for (const file of modules) {
    for (let i = 0; i < runs; ++i) {
      const on = await drawingCost(browser, base, file, true);
      const off = await drawingCost(browser, base, file, false);
      console.log(`  ${path.basename(file).padEnd(16)} views shown: busy ${pct(on.busy)}, the card's drawing ` +
                  `${pct(on.drawShare)} (${on.perDraw.toFixed(2)} ms a frame, ${on.draws.toFixed(0)} frames/s); ` +
                  `closed: busy ${pct(off.busy)}`);
      console.log(`  ${''.padEnd(16)} the whole browser: views shown ${pct(on.cpu)}, closed ${pct(off.cpu)}`);
    }
  }
}

function nativeRender(nativeDir, file) {
  const gf1play = path.join(nativeDir, 'gf1play');
  if (!fs.existsSync(gf1play)) return null;
  const out = path.join(fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'zv-time-page-')), 'out.wav');
  const start = process.hrtime.bigint();
  const r = spawnSync(gf1play, ['--render', out, file], { env: {} });
  const elapsed = Number(process.hrtime.bigint() - start) / 1e6;
  fs.rmSync(path.dirname(out), { recursive: true, force: true });
  return r.status === 0 ? elapsed : null;
}

async function main() {
  const o = options(process.argv.slice(2));
  const files = ['zorvelpantik.wasm', 'zorvelpantik.js', 'zorvelpantik_page.js', 'zorvelpantik_audio.js',
                 'zorvelpantik_card.js', 'index.html'];
  let total = 0;
  console.log('what the browser downloads, gzipped (level 9):');
  for (const f of files) {
    const size = zlib.gzipSync(fs.readFileSync(path.join(o.pageDir, f)), { level: 9 }).length;
    total += size;
    console.log(`  ${f.padEnd(24)} ${(size / 1024).toFixed(1).padStart(7)} KB`);
  }
  console.log(`  ${'together'.padEnd(24)} ${(total / 1024).toFixed(1).padStart(7)} KB`);

  const server = await servePage(o.pageDir);
  const base = 'http://127.0.0.1:' + server.address().port;
  const browser = await puppeteer.launch({ executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
                                           headless: true, args: ['--no-sandbox'] });
  try {
    if (o.costOnly) {
      await playerCosts(browser, base, o.modules, o.runs);
      return;
    }
    const loads = await pageLoads(browser, base, o.runs);
    console.log(`\nthe demo, ${o.runs} loads (first / median / worst):`);
    for (const [name, xs] of [['question shown', loads.question], ['first scene after the answer', loads.firstScene]]) {
      console.log(`  ${name.padEnd(30)} ${ms(xs[0])} / ${ms(median(xs))} / ${ms(Math.max(...xs))}`);
    }
    console.log(`\nthe player's first sound after the module is given, ${o.runs} runs (first / median / worst):`);
    for (const file of o.modules) {
      const xs = await playerStarts(browser, base, file, o.runs);
      console.log(`  ${path.basename(file).padEnd(16)} ${ms(xs[0])} / ${ms(median(xs))} / ${ms(Math.max(...xs))}`);
    }
    console.log('\nthe player, in test mode (no pace):');
    for (const file of o.modules) {
      const p = await playerFigures(browser, base, file);
      const native = nativeRender(o.nativeDir, file);
      console.log(`  ${path.basename(file).padEnd(16)} ${p.music.toFixed(1)} s of music: trace ${ms(p.trace)}, ` +
                  `WAV ${ms(p.render)}` + (native === null ? '' : ` (gf1play --render ${ms(native)})`));
    }
    await playerCosts(browser, base, o.modules, 1);
  } finally {
    await browser.close();
    server.close();
  }
}

main().catch((e) => {
  console.error(e);
  process.exit(1);
});
