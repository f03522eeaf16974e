// The browser build's figures, printed and never judged: `./dev web-bench` (after
// `./dev web-build`), or `node bench.mjs` here. It serves the build on this machine and opens it
// in headless Chromium as a phone. First, cold and on a slow phone network (1.6 Mbit/s down,
// 750 kbit/s up, 150 ms round trip, emulated by the browser): the time to the first frame of the
// hourly reward, the bytes on the wire before it, the time from the tap on Play to the level's
// first frame and to the ship under the player's control, and the page's weight (bytes on the
// wire per file, once everything has come). Then, on this machine's own network, with the
// autoplay bot at the controls, once the bot is in the level, SECONDS (10) of frame pacing: the
// share of frame intervals within 1 ms of 1/60 s, the longest, the script time a frame, and how
// many refreshes a second the browser offered, which on a small or busy machine is what limits
// the first figure.
//
// With --cpu-throttle N the browser runs the page N times slower (a slow phone's processor):
// from the first frame of the hourly reward, through the tap to the menu and SECONDS on it, the
// worst processor times of one refresh and the longest frame intervals after the first drawn
// frame; then the processor time the page's thread spends over SECONDS on the PAUSED screen of
// a visible page and on a hidden page.
//
//   node bench.mjs [--seconds N] [--cpu-throttle N]
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree),
// ZENTRIX_CHROMIUM the browser.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {FRAME_MS, describePacing, readPacing, startRefreshRecord} from './pacing.mjs';
import {PHONE, SLOW_NETWORK, launchBrowser} from './phone.mjs';
import {serve} from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));
const args = process.argv.slice(2);
const seconds = Number(args[args.indexOf('--seconds') + 1] || 10);
const throttle = args.includes('--cpu-throttle') ? Number(args[args.indexOf('--cpu-throttle') + 1]) : 0;
if ((args.includes('--seconds') && !(seconds > 0)) || (args.includes('--cpu-throttle') && !(throttle >= 1))) {
  console.error('usage: node bench.mjs [--seconds N] [--cpu-throttle N]');
  process.exit(2);
}
if (!fs.existsSync(path.join(buildDir, 'index.html'))) {
  console.error(`no page in ${buildDir}: build it first (./dev web-build)`);
  process.exit(2);
}

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

async function waitFor(page, what, fn, timeoutMs = 120000) {
  try {
    await page.waitForFunction(fn, null, {timeout: timeoutMs, polling: 100});
  } catch (e) {
    throw new Error(`gave up waiting for ${what} after ${timeoutMs / 1000} s (${e.message.split('\n')[0]})`);
  }
}

// The page loaded cold on the slow network, to the level: its figures.
async function loadFigures(browser, base) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
  await cdp.send('Network.emulateNetworkConditions', SLOW_NETWORK);
  // Bytes on the wire per request: loadingFinished's count, or the sum of the parts of a
  // streamed fetch that Chromium reports cancelled after its last byte.
  const requests = new Map();
  cdp.on('Network.requestWillBeSent', e => requests.set(e.requestId, {url: e.request.url, data: 0, bytes: null,
                                                                      at: e.wallTime * 1000}));
  cdp.on('Network.dataReceived', e => { const r = requests.get(e.requestId); if (r) r.data += e.encodedDataLength; });
  cdp.on('Network.loadingFinished', e => { const r = requests.get(e.requestId); if (r) r.bytes = e.encodedDataLength; });
  cdp.on('Network.loadingFailed', e => { const r = requests.get(e.requestId); if (r) r.bytes = r.data; });
  const wire = ids => ids.map(id => requests.get(id)).map(r => ({name: path.basename(new URL(r.url).pathname) || 'index.html',
                                                                  bytes: r.bytes === null ? r.data : r.bytes}));
  const now = () => page.evaluate(() => performance.now());
  const state = () => page.evaluate(() => window.zentrix.state());
  // The page's own record where it keeps one; otherwise (an older page) what polling sees.
  const loading = () => page.evaluate(() => window.zentrix && window.zentrix.loading ? window.zentrix.loading() : null);

  await page.goto(base + '?ads=consent=obtained', {waitUntil: 'commit'});
  let firstFrame = 0;
  await waitFor(page, 'the first frame', () => window.zentrix && window.zentrix.ready === true && window.zentrix.state().frame > 0, 300000);
  const l = await loading();
  firstFrame = l ? l.firstFrameAt : await now();
  // The requests sent before the first frame, by the wall clock both sides share.
  const origin = await page.evaluate(() => performance.timeOrigin);
  const seen = [...requests.keys()].filter(id => requests.get(id).at <= origin + firstFrame);
  await waitFor(page, 'the reward counted out', () => {
    const r = window.zentrix.state().entities.find(e => e.kind === 'RECOMPENSA_DIARIA');
    return r && r.vars.control === 1;
  }, 300000);
  const box = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return {left: b.left, top: b.top, width: b.width, height: b.height};
  });
  const tap = (gx, gy) => page.touchscreen.tap(box.left + gx * box.width / 720, box.top + gy * box.height / 1280);
  await tap(360, 640);
  await waitFor(page, 'the menu', () => window.zentrix.state().entities.some(e => e.kind === 'MENU_Boton_Play'), 300000);
  // The player taps Play on a menu he sees: some frames of it first.
  const menuFrame = (await state()).frame;
  await waitFor(page, 'the menu running', `window.zentrix.state().frame >= ${menuFrame + 10}`, 300000);
  const s = await state();
  const play = s.entities.find(e => e.kind === 'MENU_Boton_Play');
  const tapAt = await now();
  await tap(play.x - s.camera.x, play.y - s.camera.y);
  await waitFor(page, 'the ship under control in the level', () => {
    const s = window.zentrix.state();
    return s.room === 'room_NIVEL' && s.entities.some(e => e.kind === 'PLAYER' && e.vars.control === 1);
  }, 300000);
  const controlAt = await now();
  const l2 = await loading();
  const levelAt = l2 && l2.roomRunAt.room_NIVEL ? l2.roomRunAt.room_NIVEL : controlAt;
  // Everything the page fetches, once it has come (the music last).
  if (l2) await waitFor(page, 'every package', () => Object.values(window.zentrix.loading().packages).every(p => p.ready), 300000);
  const finished = () => [...requests.values()].every(r => r.bytes !== null);
  for (let i = 0; i < 200 && !finished(); i++) await sleep(50);
  const files = new Map();
  for (const f of wire([...requests.keys()])) files.set(f.name, (files.get(f.name) || 0) + f.bytes);
  const before = wire(seen);
  await context.close();
  return {firstFrame, beforeBytes: before.reduce((n, f) => n + f.bytes, 0), before, tapToLevel: levelAt - tapAt,
          tapToControl: controlAt - tapAt, files};
}

// The refreshes of a trace (devtools.timeline): the start (trace clock, µs) and the processor
// time (ms) of each refresh's animation-frame callbacks, run back to back.
function refreshesOf(events) {
  const fired = events.filter(e => e.name === 'FireAnimationFrame' && e.ph === 'X' && e.tdur !== undefined)
                      .sort((a, b) => a.ts - b.ts);
  const out = [];
  let end = -Infinity;
  for (const e of fired) {
    if (e.ts <= end + 500) out[out.length - 1].cpu += e.tdur / 1000;
    else out.push({ts: e.ts, cpu: e.tdur / 1000});
    end = Math.max(end, e.ts + (e.dur || 0));
  }
  return out;
}

// The page's thread, read off the DevTools protocol's counters: processor time of its tasks
// and of its scripts (ms), and the animation frames it ran, over `ms` of waiting.
async function threadTime(page, cdp, ms) {
  const read = async () => {
    const m = Object.fromEntries((await cdp.send('Performance.getMetrics')).metrics.map(x => [x.name, x.value]));
    const frames = await page.evaluate(() => window.zentrix.state().frame);
    return {task: m.TaskDuration * 1000, script: m.ScriptDuration * 1000, frames};
  };
  const a = await read();
  await sleep(ms);
  const b = await read();
  return {task: b.task - a.task, script: b.script - a.script, frames: b.frames - a.frames};
}

// The page on a processor `rate` times slower: its first seconds, then a paused and a hidden page.
async function slowPhone(browser, base, rate) {
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  await cdp.send('Emulation.setCPUThrottlingRate', {rate});
  const events = [];
  cdp.on('Tracing.dataCollected', e => { events.push(...e.value); });
  await cdp.send('Tracing.start', {categories: 'devtools.timeline,blink.user_timing', transferMode: 'ReportEvents'});
  await page.goto(base + '?ads=consent=obtained');
  await waitFor(page, 'the first frame', () => window.zentrix && window.zentrix.ready === true && window.zentrix.state().frame > 0, 300000);
  await waitFor(page, 'the reward counted out', () => {
    const r = window.zentrix.state().entities.find(e => e.kind === 'RECOMPENSA_DIARIA');
    return r && r.vars.control === 1;
  }, 300000);
  const box = await page.evaluate(() => {
    const b = document.getElementById('screen').getBoundingClientRect();
    return {left: b.left, top: b.top, width: b.width, height: b.height};
  });
  await page.touchscreen.tap(box.left + box.width / 2, box.top + box.height / 2);
  await waitFor(page, 'the menu', () => window.zentrix.state().room === 'room_MENU', 300000);
  await sleep(seconds * 1000);
  // The page's clock against the trace's: a mark made at a known moment of the page.
  const {now, firstFrameAt, stats} = await page.evaluate(() => {
    performance.mark('zentrix-bench-sync');
    return {now: performance.now(), firstFrameAt: window.zentrix.loading().firstFrameAt, stats: window.zentrix.stats()};
  });
  const done = new Promise(resolve => cdp.once('Tracing.tracingComplete', resolve));
  await cdp.send('Tracing.end');
  await done;
  const mark = events.find(e => e.name === 'zentrix-bench-sync');
  const firstTs = mark ? mark.ts - (now - firstFrameAt) * 1000 : -Infinity;
  // From the refresh after the one of the first frame on.
  const after = refreshesOf(events).filter(r => r.ts > firstTs + 1000);
  const worst = [...after].sort((a, b) => b.cpu - a.cpu).slice(0, 8);
  const over = after.filter(r => r.cpu > FRAME_MS);
  const sum = after.reduce((n, r) => n + r.cpu, 0);
  const starts = stats.starts.filter(t => t > firstFrameAt);
  const gaps = starts.slice(1).map((t, i) => ({at: starts[i] - firstFrameAt, gap: t - starts[i]}))
                     .sort((a, b) => b.gap - a.gap).slice(0, 8);
  const at = ts => `${((ts - firstTs) / 1e6).toFixed(2)} s`;
  // The page's idle callbacks (texts made ahead, where the page does that), between refreshes.
  const idle = events.filter(e => e.name === 'FireIdleCallback' && e.ph === 'X' && e.tdur !== undefined && e.ts > firstTs)
                     .map(e => e.tdur / 1000);
  console.log(`CPU ${rate}x slower, the reward, a tap, the menu for ${seconds} s (${after.length} refreshes after ` +
              `the first drawn frame${mark ? '' : '; no clock mark: every refresh counted'}):`);
  console.log(`  refreshes over ${FRAME_MS.toFixed(1)} ms of processor time: ${over.length}; the worst: ` +
              worst.map(r => `${r.cpu.toFixed(1)} ms at ${at(r.ts)}`).join(', '));
  console.log(`  processor time of the refreshes: ${sum.toFixed(0)} ms in all, ${(sum / Math.max(1, after.length)).toFixed(2)} ms a refresh; ` +
              `of idle callbacks between them: ${idle.length}, ${idle.reduce((a, b) => a + b, 0).toFixed(0)} ms in all, ` +
              `the longest ${(idle.length ? Math.max(...idle) : 0).toFixed(1)} ms`);
  console.log(`  the longest game frame intervals on the page's clock: ` +
              gaps.map(g => `${g.gap.toFixed(1)} ms at ${(g.at / 1000).toFixed(2)} s`).join(', '));

  // Paused: the page hides and shows again (as a phone does when the player leaves for another
  // app and comes back), which leaves the game on its PAUSED screen.
  const visibility = v => page.evaluate(v => {
    Object.defineProperty(document, 'visibilityState', {value: v, configurable: true});
    document.dispatchEvent(new Event('visibilitychange'));
  }, v);
  await cdp.send('Performance.enable');
  await visibility('hidden');
  await sleep(500);
  const hidden = await threadTime(page, cdp, seconds * 1000);
  await visibility('visible');
  await waitFor(page, 'the PAUSED screen', () => window.zentrix.state().paused === true);
  await sleep(500);
  const paused = await threadTime(page, cdp, seconds * 1000);
  const line = t => `${t.task.toFixed(0)} ms of tasks, ${t.script.toFixed(0)} ms of script, ${t.frames} game frames`;
  console.log(`  the PAUSED screen of a visible page, ${seconds} s: ${line(paused)}`);
  console.log(`  a hidden page (its visibility set hidden; the browser still offers refreshes), ${seconds} s: ${line(hidden)}`);
  await context.close();
}

async function usualFigures(browser, base) {
  const f = await loadFigures(browser, base);
  const kb = n => `${(n / 1000).toFixed(1)} kB`;
  console.log(`cold load on ${SLOW_NETWORK.downloadThroughput * 8 / 1e6} Mbit/s down, ` +
              `${SLOW_NETWORK.uploadThroughput * 8 / 1e3} kbit/s up, ${SLOW_NETWORK.latency} ms round trip:`);
  console.log(`  first frame of the hourly reward: ${(f.firstFrame / 1000).toFixed(2)} s after the page was asked for`);
  console.log(`  before it, on the wire: ${kb(f.beforeBytes)} (${f.before.map(x => `${x.name} ${kb(x.bytes)}`).join(', ')})`);
  console.log(`  tap on Play to the level's first frame: ${(f.tapToLevel / 1000).toFixed(2)} s, ` +
              `to the ship under control: ${(f.tapToControl / 1000).toFixed(2)} s`);
  const total = [...f.files.values()].reduce((a, b) => a + b, 0);
  console.log(`  page weight on the wire: ${kb(total)}: ` +
              [...f.files].sort((a, b) => b[1] - a[1]).map(([n, b]) => `${n} ${kb(b)}`).join(', '));

  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);

  await page.goto(base + '?ads=consent=obtained&autoplay');
  await waitFor(page, 'the game to start', () => window.zentrix && window.zentrix.ready === true);
  await waitFor(page, 'the bot to fly in the level', () => {
    const s = window.zentrix.state();
    return s.room === 'room_NIVEL' && s.entities.some(e => e.kind === 'PLAYER' && e.vars.control === 1);
  });
  const t0 = await startRefreshRecord(page, cdp);
  await sleep(seconds * 1000);
  const pacing = await readPacing(page, t0, cdp);
  console.log(`in play, ${seconds} s: ${describePacing(pacing)}`);
  await context.close();
}

const server = await serve(buildDir);
const browser = await launchBrowser();
try {
  const base = `http://127.0.0.1:${server.address().port}/`;
  console.log(`web-bench: ${os.availableParallelism()} processors to use, ${await browser.version()}, ` +
              `a ${PHONE.viewport.width} x ${PHONE.viewport.height} phone at ${PHONE.deviceScaleFactor}x`);
  if (throttle) await slowPhone(browser, base, throttle);
  else await usualFigures(browser, base);
} finally {
  await browser.close();
  await new Promise(resolve => server.close(resolve));
}
