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
//   node bench.mjs [--seconds N]
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree),
// ZENTRIX_CHROMIUM the browser.
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {describePacing, readPacing, startRefreshRecord} from './pacing.mjs';
import {PHONE, SLOW_NETWORK, launchBrowser} from './phone.mjs';
import {serve} from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));
const args = process.argv.slice(2);
const seconds = Number(args[args.indexOf('--seconds') + 1] || 10);
if (args.includes('--seconds') && !(seconds > 0)) {
  console.error('usage: node bench.mjs [--seconds N]');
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

const server = await serve(buildDir);
const browser = await launchBrowser();
try {
  const base = `http://127.0.0.1:${server.address().port}/`;
  console.log(`web-bench: ${os.availableParallelism()} processors to use, ${await browser.version()}, ` +
              `a ${PHONE.viewport.width} x ${PHONE.viewport.height} phone at ${PHONE.deviceScaleFactor}x`);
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
} finally {
  await browser.close();
  await new Promise(resolve => server.close(resolve));
}
