// The page's loading on a phone's slow network, cold: what the player sees before the game's
// first frame (the name and a bar that moves), how much comes over the network before it, and
// screens that need pictures still on their way (the menu and the level, their pictures held
// back) waiting behind the bar, the game standing, and then drawing every picture. Nothing here
// depends on the machine's speed: the waits are for the page's own events and the game's frames.
//
//   cd tests/web && npm ci && node --test loading.test.mjs
//
// ZENTRIX_WEB_BUILD names the built page's folder, ZENTRIX_CHROMIUM the browser,
// ZENTRIX_WEB_SHOTS where the screenshot of the loading screen goes (default: tests/web/shots/).
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from './serve.mjs';
import {PHONE, SLOW_NETWORK, launchBrowser} from './phone.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));
const shotsDir = path.resolve(process.env.ZENTRIX_WEB_SHOTS || path.join(here, 'shots'));

const kFirstFrameBudget = 1 << 20;  // bytes on the wire before the first frame

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

describe('the page loading on a slow phone network', () => {
  let server, browser, page, cdp, base;
  const problems = [];
  // CDP request id -> {url, bytes on the wire once finished, data: the sum of its parts'}. A fetch
  // the page streams may end reported as cancelled after its last byte: its parts count then.
  const requests = new Map();
  let firstFrameSeen = null;   // the request ids asked for by the time the first frame was seen
  const held = [];             // responses held back by the route

  const loading = () => page.evaluate(() => window.zentrix && window.zentrix.loading ? window.zentrix.loading() : null);
  const state = () => page.evaluate(() => window.zentrix.state());

  async function until(what, ok, timeoutMs = 120000) {
    const end = Date.now() + timeoutMs;
    let last;
    for (;;) {
      last = await ok();
      if (last) return last;
      if (Date.now() > end) assert.fail(`expected ${what} within ${timeoutMs / 1000} s`);
      await sleep(20);
    }
  }

  async function tap(gx, gy) {
    const r = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return {left: b.left, top: b.top, width: b.width, height: b.height};
    });
    await page.touchscreen.tap(r.left + gx * r.width / 720, r.top + gy * r.height / 1280);
  }

  async function tapKind(kind) {
    const s = await until(`a ${kind} on the screen`, async () => {
      const s = await state();
      return s.entities.some(e => e.kind === kind) ? s : null;
    });
    const e = s.entities.find(e => e.kind === kind);
    await tap(e.x - s.camera.x, e.y - s.camera.y);
  }

  before(async () => {
    assert.ok(fs.existsSync(path.join(buildDir, 'index.html')), `no page in ${buildDir}: build it first (./dev web-build)`);
    fs.mkdirSync(shotsDir, {recursive: true});
    server = await serve(buildDir);
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await launchBrowser();
    const context = await browser.newContext(PHONE);
    // From the page's first script on, every 20 ms until the game's first frame: is the bar
    // shown, how far is it filled, has the game drawn yet.
    await context.addInitScript(() => {
      const seen = window.__loadingSamples = [];
      const id = setInterval(() => {
        const box = document.getElementById('loading');
        const fill = document.getElementById('loading-fill');
        if (!box || !fill) return;
        const z = window.zentrix;
        const drawn = !!(z && z.loading && z.loading().firstFrameAt > 0);
        seen.push({shown: getComputedStyle(box).display !== 'none' && box.getBoundingClientRect().height > 0,
                   fill: fill.getBoundingClientRect().width, drawn});
        if (drawn) clearInterval(id);
      }, 20);
    });
    page = await context.newPage();
    page.on('console', m => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    page.on('pageerror', e => problems.push(`page error: ${e.message}`));
    cdp = await context.newCDPSession(page);
    await cdp.send('Network.enable');
    await cdp.send('Network.setCacheDisabled', {cacheDisabled: true});
    await cdp.send('Network.emulateNetworkConditions', SLOW_NETWORK);
    cdp.on('Network.requestWillBeSent', e => requests.set(e.requestId, {url: e.request.url, bytes: null, data: 0}));
    cdp.on('Network.dataReceived', e => { const r = requests.get(e.requestId); if (r) r.data += e.encodedDataLength; });
    cdp.on('Network.loadingFinished', e => { const r = requests.get(e.requestId); if (r) r.bytes = e.encodedDataLength; });
    cdp.on('Network.loadingFailed', e => {
      const r = requests.get(e.requestId);
      if (r) { r.failed = e.errorText; r.bytes = r.data; }
    });
    // The menu's pictures and the rest are held back until the test lets them go.
    await page.route(/\/(menu|rest)\.data$/, route => { held.push(route); });
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await new Promise(resolve => server.close(resolve));
  });

  test('the name and a moving bar show from the first bytes until the first frame', async () => {
    await page.goto(base + '?ads=consent=obtained', {waitUntil: 'commit'});
    let shot = false;
    await until('the game\'s first frame', async () => {
      const l = await loading();
      if (l && l.firstFrameAt > 0) {
        if (!firstFrameSeen) firstFrameSeen = new Set(requests.keys());
        return true;
      }
      if (!shot) {
        const fill = await page.evaluate(() => document.getElementById('loading-fill')?.getBoundingClientRect().width || 0);
        if (fill > 0) {
          await page.screenshot({path: path.join(shotsDir, 'loading.png')});
          shot = true;
        }
      }
      return false;
    });
    const samples = await page.evaluate(() => window.__loadingSamples.slice());
    const before = samples.filter(s => !s.drawn);
    assert.ok(before.length > 0, 'no look at the page before the first frame');
    assert.ok(before.every(s => s.shown), `the bar was not shown all the time before the first frame: ${JSON.stringify(before.slice(0, 5))}`);
    const fills = [...new Set(before.map(s => Math.round(s.fill)))];
    assert.ok(fills.length >= 3, `the bar stood still before the first frame (widths ${fills.join(', ')})`);
    for (let i = 1; i < before.length; i++)
      assert.ok(before[i].fill >= before[i - 1].fill - 0.5, 'the bar went back while loading');
    assert.ok(shot, 'no screenshot of the loading screen could be taken');
    const text = await page.evaluate(() => document.getElementById('loading').textContent);
    assert.match(text, /ZENTRIX/);
  });

  test('at most 1 MB comes over the network before the first frame', async () => {
    assert.ok(firstFrameSeen, 'the first frame was never seen');
    // Every request asked for by the moment the test saw the first frame (a few may be later:
    // this counts too much, never too little), once each has finished; the packages held back
    // by the route come later by design.
    const ids = [...firstFrameSeen];
    const unfinished = () => ids.map(id => requests.get(id)).filter(r => r.bytes === null &&
                                                                      !/\/(menu|rest)\.data$/.test(r.url));
    await until('the first frame\'s requests to finish', async () => unfinished().length === 0, 60000)
      .catch(e => assert.fail(`${e.message}: ${unfinished().map(r => r.url).join(', ')}`));
    const counted = ids.map(id => requests.get(id)).filter(r => r.bytes !== null);
    const total = counted.reduce((sum, r) => sum + r.bytes, 0);
    const list = counted.map(r => `${path.basename(new URL(r.url).pathname) || '/'} ${r.bytes}`).join(', ');
    assert.ok(total <= kFirstFrameBudget, `${total} bytes came before the first frame: ${list}`);
    const all = ids.map(id => requests.get(id)).map(r => `${r.url} ${r.bytes} ${r.failed || ''}`).join(', ');
    assert.ok(counted.some(r => /index\.wasm$/.test(r.url)), `the game's code is not among them: ${all}`);
  });

  test('the menu and the level wait behind the bar for their pictures, then draw every one', async () => {
    // The reward screen counts its coins out, then a tap goes to the menu.
    await until('the reward counted out', async () => {
      const s = await state();
      const r = s.entities.find(e => e.kind === 'RECOMPENSA_DIARIA');
      return r && r.vars.control === 1;
    });
    await tap(360, 640);
    await until('the menu', async () => (await state()).room === 'room_MENU')
      .catch(async e => assert.fail(`${e.message}; the game shows ${JSON.stringify(await state()).slice(0, 300)}`));
    // The menu waits for its pictures behind the bar, the game standing.
    const h0 = (await loading()).heldFrames, f0 = (await state()).frame;
    await until('the menu held for its pictures', async () => (await loading()).heldFrames >= h0 + 30, 60000);
    const m = await loading();
    assert.equal(m.held, 'room_MENU');
    assert.equal((await state()).frame, f0, 'the menu ran before its pictures came');
    assert.ok(m.showing && m.showing.includes('menu.data'), `the bar does not show the menu's pictures: ${JSON.stringify(m.showing)}`);
    const menuRoute = held.findIndex(r => /menu\.data$/.test(r.request().url()));
    assert.ok(menuRoute >= 0, 'the menu\'s pictures were not asked for');
    await held.splice(menuRoute, 1)[0].continue();
    await until('the menu drawn', async () => (await loading()).roomRunAt.room_MENU > 0)
      .catch(async e => assert.fail(`${e.message}; the page has ${JSON.stringify(await loading())}`));
    const f1 = (await state()).frame;
    await until('30 frames of the menu', async () => (await state()).frame >= f1 + 30);
    assert.equal((await loading()).missingDraws, 0, 'the menu drew pictures before they came');

    await tapKind('MENU_Boton_Play');
    await until('the level asked for', async () => (await state()).room === 'room_NIVEL');
    assert.ok(held.length > 0 || (await loading()).packages['rest.data'].ready === false,
              'the rest of the pictures was not held back');
    // The gate holds the game: refreshes go by, the game's frame does not move, the bar shows.
    const l0 = await loading(), s0 = await state();
    await until('refreshes held by the gate', async () => (await loading()).heldFrames >= l0.heldFrames + 30, 60000);
    const l1 = await loading(), s1 = await state();
    assert.equal(s1.frame, s0.frame, 'the level ran while its pictures were held back');
    assert.equal(l1.held, 'room_NIVEL');
    assert.ok(l1.showing && l1.showing.includes('rest.data'), `the bar does not show the rest: ${JSON.stringify(l1.showing)}`);
    assert.ok(await page.evaluate(() => getComputedStyle(document.getElementById('loading')).display !== 'none'),
              'the bar is hidden while the level waits');
    await page.screenshot({path: path.join(shotsDir, 'loading-level.png')});
    assert.equal(l1.missingDraws, 0, `the reward or the menu drew pictures before they came: ${l1.missingPictures.join(', ')}`);

    // Let the rest come: the level runs, with every picture.
    for (const route of held.splice(0)) await route.continue();
    await page.unroute(/\/(menu|rest)\.data$/);
    const s = await until('the ship flying in the level', async () => {
      const s = await state();
      return s.room === 'room_NIVEL' && s.entities.some(e => e.kind === 'PLAYER' && e.vars.control === 1) ? s : null;
    });
    const start = s.frame;
    await until('60 frames of the level', async () => (await state()).frame >= start + 60);
    const l2 = await loading();
    assert.equal(l2.packages['rest.data'].ready, true);
    assert.equal(l2.pendingPictures, 0, 'pictures still missing in the level');
    assert.equal(l2.missingDraws, 0, `pictures were drawn before they came: ${l2.missingPictures.join(', ')}`);
    assert.equal(l2.showing, null, 'the bar still shows over the level');
    assert.deepEqual(problems, []);
  });
});
