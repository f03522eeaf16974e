// The browser build as an app on a phone: it can be installed to the home screen, starts and
// plays with no network after one visit, takes a new build on the next start (and only a whole
// one: a server caught half-way through an update changes nothing), gets over damaged files in
// its cache and over a cut download with the save kept, keeps one game
// per save however many tabs are open, asks for portrait from the home screen, and tells a
// phone held sideways to turn upright (a desktop browser keeps the black bars). Every request
// goes to 127.0.0.1 only.
//
//   cd tests/web && npm ci && node --test shell.test.mjs
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree),
// ZENTRIX_CHROMIUM the browser, ZENTRIX_WEB_SHOTS where the screenshots go (tests/web/shots/).
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {execFileSync} from 'node:child_process';
import crypto from 'node:crypto';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from './serve.mjs';
import {PHONE, launchBrowser, launchProfile} from './phone.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const top = path.join(here, '..', '..');
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(top, 'build-web'));
const shotsDir = path.resolve(process.env.ZENTRIX_WEB_SHOTS || path.join(here, 'shots'));
const SAVE = 'zentrix/save/data.ini';
const SCREEN_W = 720, SCREEN_H = 1280;

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));
const first = (s, kind) => s && s.entities.find(e => e.kind === kind);
const coinsIn = text => {
  const m = /global\.monedas\s*=\s*"?([0-9.eE+-]+)/.exec(text || '');
  return m ? Number(m[1]) : null;
};

function brief(s) {
  if (!s) return 'no game (window.zentrix.state() gave nothing)';
  const g = s.global || {};
  return `room ${s.room}, page frame ${s.frame}, game frame ${s.game_frame}, paused ${s.paused}, coins ${g.monedas}`;
}

async function closeServer(server) {
  server.closeAllConnections();
  await new Promise(resolve => server.close(resolve));
}

describe('ZENTRIX as an app on a phone', () => {
  let server, base, browser;
  const problems = [];  // console errors and page errors of every page, the whole way through
  const contexts = [], folders = [];

  // A fresh browser profile: its own storage, service workers and caches.
  async function newContext(options = PHONE, init = null, arg = undefined) {
    const context = await browser.newContext(options);
    // The browser's refreshes, counted in the page (a resting game asks for none of its own).
    await context.addInitScript(() => {
      window.__refreshes = 0;
      const tick = () => { window.__refreshes++; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    if (init) await context.addInitScript(init, arg);
    contexts.push(context);
    return context;
  }

  // A page of the context at `url`; `allow` matches errors that this page is expected to
  // report, `prepare(page)` runs before it is opened.
  async function open(context, url = base, {allow = null, prepare = null} = {}) {
    const page = await context.newPage();
    const report = text => { if (!allow || !allow.test(text)) problems.push(text); };
    page.on('console', m => { if (m.type() === 'error') report(`console error: ${m.text()}`); });
    // The error's kind first: a script cut short fails to parse wherever the cut falls, and
    // the message then depends on the place (an unexpected end, a try without its catch).
    page.on('pageerror', e => report(`page error: ${e.name}: ${e.message}`));
    // Nothing but this machine's own server.
    await page.route(u => !/^http:\/\/127\.0\.0\.1[:/]/.test(u.href), route => {
      problems.push(`a request off the machine: ${route.request().url()}`);
      return route.abort();
    });
    if (prepare) await prepare(page);
    await page.goto(url);
    return page;
  }

  const state = page => page.evaluate(() => window.zentrix && window.zentrix.state());

  async function until(page, what, ok, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    for (;;) {
      const s = await state(page);
      if (s && ok(s)) return s;
      if (Date.now() > end) assert.fail(`expected ${what} within ${timeoutMs / 1000} s; the game shows ${brief(s)}`);
      await sleep(50);
    }
  }

  // Waits for `n` more game frames of the page; a page resting on its PAUSED screen runs none,
  // and for it `n` of the browser's refreshes go by instead (counted in the page).
  async function frames(page, n) {
    const at = await page.evaluate(() => ({frame: window.zentrix.state().frame, refresh: window.__refreshes}));
    const timeoutMs = 10000 + n * 200, end = Date.now() + timeoutMs;
    for (;;) {
      const now = await page.evaluate(() => ({s: window.zentrix.state(), refresh: window.__refreshes,
                                              resting: window.zentrix.resting()}));
      if (now.s.frame >= at.frame + n || (now.resting && now.refresh >= at.refresh + n)) return now.s;
      if (Date.now() > end) assert.fail(`expected ${n} more frames within ${timeoutMs / 1000} s; the game shows ${brief(now.s)}`);
      await sleep(50);
    }
  }

  async function waitReady(page) {
    try {
      await page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
    } catch (e) {
      // A start that failed says why on the loading screen.
      const text = await page.evaluate(() => {
        const box = document.getElementById('loading');
        return box && box.classList.contains('failed') ? box.innerText.replace(/\s+/g, ' ')
                                                      : document.getElementById('message')?.textContent || '';
      }).catch(() => '');
      assert.fail(`expected the game to start within 60 s; the page says "${text}"; ` +
                  `errors so far: ${problems.join(' | ') || 'none'}`);
    }
  }

  // The service worker has every file kept and serves this page.
  async function waitOffline(page) {
    const kept = await page.evaluate(async () => {
      const limit = new Promise(resolve => setTimeout(resolve, 60000, false));
      return Promise.race([limit, (async () => {
        await navigator.serviceWorker.ready;
        if (!navigator.serviceWorker.controller)
          await new Promise(resolve => navigator.serviceWorker.addEventListener('controllerchange', resolve, {once: true}));
        return true;
      })()]);
    });
    assert.ok(kept, `the service worker did not keep the build within 60 s; errors so far: ${problems.join(' | ') || 'none'}`);
  }

  const noteShown = (page, id) => page.evaluate(id => {
    const el = document.getElementById(id);
    return !!el && !el.hidden && getComputedStyle(el).display !== 'none' && el.getBoundingClientRect().width > 0;
  }, id);

  async function shot(page, name) {
    const file = path.join(shotsDir, name);
    await page.screenshot({path: file});
    assert.ok(fs.statSync(file).size > 5000, `the screenshot ${file} is nearly empty`);
  }

  async function tapGame(page, gx, gy) {
    const r = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return {left: b.left, top: b.top, width: b.width, height: b.height};
    });
    await page.touchscreen.tap(r.left + gx * r.width / SCREEN_W, r.top + gy * r.height / SCREEN_H);
  }

  // A copy of the build in a folder of its own, served by a server of its own.
  async function ownBuild() {
    const dir = fs.mkdtempSync(path.join(os.tmpdir(), 'zentrix-build-'));
    fs.cpSync(buildDir, dir, {recursive: true, filter: src => !/[\\/](CMakeFiles|include|layers)$/.test(src)});
    const own = await serve(dir);
    return {dir, url: `http://127.0.0.1:${own.address().port}/`,
            close: async () => { await closeServer(own); fs.rmSync(dir, {recursive: true, force: true}); }};
  }

  // The next build in `dir`: one file changed, the worker written again by the build's own step.
  function nextBuild(dir) {
    const html = path.join(dir, 'index.html');
    fs.writeFileSync(html, fs.readFileSync(html, 'utf8').replace('<title>', '<meta name="zentrix-build" content="next">\n<title>'));
    execFileSync('cmake', [`-DDIR=${dir}`, `-DWORKER=${path.join(top, 'src/platform/web/sw.js')}`,
                           '-P', path.join(top, 'cmake/web_offline.cmake')], {stdio: 'ignore'});
  }
  const isNext = page => page.evaluate(() => !!document.querySelector('meta[name=zentrix-build]'));

  // `name` in `dir` as a copy caught half-way leaves it: its first `bytes` only, and its
  // compressed copies not there yet. The whole file and its copies, to put back.
  function cut(dir, name, bytes) {
    const file = path.join(dir, name), whole = {'': fs.readFileSync(file)};
    for (const suffix of ['.br', '.gz']) {
      if (!fs.existsSync(file + suffix)) continue;
      whole[suffix] = fs.readFileSync(file + suffix);
      fs.rmSync(file + suffix);
    }
    fs.writeFileSync(file, whole[''].subarray(0, bytes));
    return () => {
      fs.writeFileSync(file, whole['']);
      for (const [suffix, bytes] of Object.entries(whole)) if (suffix) fs.writeFileSync(file + suffix, bytes);
    };
  }

  // A start of the page that looks for a new build: the page once the browser is done
  // installing whatever build it found. The browser's own account of its workers (the
  // ServiceWorker domain of the DevTools protocol) says when: a page's registration object
  // learns of an install only some time after the update that began it has resolved.
  async function startAndUpdate(context, url) {
    const page = await open(context, url);
    const cdp = await context.newCDPSession(page);
    const versions = new Map();  // version id -> its last status
    cdp.on('ServiceWorker.workerVersionUpdated', e => { for (const v of e.versions) versions.set(v.versionId, v.status); });
    await cdp.send('ServiceWorker.enable');
    await waitReady(page);
    await page.evaluate(() => navigator.serviceWorker.getRegistration().then(r => r && r.update()))
      .catch(() => {});
    const end = Date.now() + 60000;
    while ([...versions.values()].some(status => status === 'new' || status === 'installing')) {
      if (Date.now() > end) assert.fail(`the browser was still installing a worker after 60 s: ${[...versions.values()]}`);
      await sleep(50);
    }
    await cdp.detach();
    return page;
  }

  const storedCoins = page => page.evaluate(key => localStorage.getItem(key), SAVE).then(coinsIn);

  // 1000 coins more (ArrowRight), and the save holding them: how many the save holds.
  async function bankCoins(page) {
    await until(page, 'the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    if ((await frames(page, 5)).paused) {
      await tapGame(page, 360, 200);
      await until(page, 'the game going on after a tap', s => !s.paused);
    }
    const had = (await state(page)).global.monedas;
    await page.keyboard.press('ArrowRight');
    await until(page, '1000 coins more after ArrowRight', s => s.global.monedas === had + 1000);
    await frames(page, 30);
    assert.equal(await storedCoins(page), had + 1000, 'the coins were not saved');
    return had + 1000;
  }

  // The game started on the save that holds `coins` (bar a new hour's reward), and the save
  // still holds them.
  async function assertSaveKept(page, coins, when) {
    const s = await until(page, 'the game', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    const paid = first(s, 'RECOMPENSA_DIARIA')?.vars.Monedas || 0;
    assert.equal(s.global.monedas - paid, coins, `${when}: the game started without its saved coins; ${brief(s)}`);
    const stored = await storedCoins(page);
    assert.ok(stored === coins || stored === coins + paid, `${when}: the save holds ${stored} coins, not ${coins}`);
  }

  before(async () => {
    assert.ok(fs.existsSync(path.join(buildDir, 'sw.js')),
              `no service worker in ${buildDir}: build it first (./dev web-build)`);
    fs.mkdirSync(shotsDir, {recursive: true});
    server = await serve(buildDir);
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await launchBrowser();
  });

  after(async () => {
    for (const c of contexts) await c.close().catch(() => {});
    if (browser) await browser.close();
    if (server) await closeServer(server);
    for (const f of folders) fs.rmSync(f, {recursive: true, force: true});
  });

  test('Chromium finds the page installable, with the manifest\'s icons as they say', {timeout: 120000}, async () => {
    // A profile of its own: a private window installs nothing.
    const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'zentrix-profile-'));
    folders.push(profile);
    const context = await launchProfile(profile, PHONE);
    contexts.push(context);
    const page = await open(context);
    await waitReady(page);
    await waitOffline(page);
    const cdp = await context.newCDPSession(page);
    const {installabilityErrors} = await cdp.send('Page.getInstallabilityErrors');
    assert.deepEqual(installabilityErrors, [], `Chromium says the page cannot be installed: ${JSON.stringify(installabilityErrors)}`);

    const manifest = await page.evaluate(async () => (await fetch(document.querySelector('link[rel=manifest]').href)).json());
    assert.equal(manifest.name, 'ZENTRIX');
    assert.equal(manifest.orientation, 'portrait');
    assert.ok(['standalone', 'fullscreen'].includes(manifest.display), `display ${manifest.display}`);
    for (const key of ['start_url', 'scope'])
      assert.ok(!/^\/|^[a-z]+:/i.test(manifest[key]), `${key} "${manifest[key]}" is not relative to the build's folder`);
    // Each icon is the size it claims; a maskable one is space to its very corners, the
    // others keep the rounded tile's clear corners. Both sizes come in both kinds.
    const icons = await page.evaluate(async list => {
      const out = [];
      for (const icon of list) {
        const img = await createImageBitmap(await (await fetch(icon.src)).blob());
        const c = new OffscreenCanvas(img.width, img.height), ctx = c.getContext('2d');
        ctx.drawImage(img, 0, 0);
        const a = (x, y) => ctx.getImageData(x, y, 1, 1).data[3];
        const w = img.width - 1, h = img.height - 1;
        out.push({...icon, width: img.width, height: img.height, corners: [a(0, 0), a(w, 0), a(0, h), a(w, h)]});
      }
      return out;
    }, manifest.icons);
    for (const size of [192, 512])
      for (const purpose of ['any', 'maskable'])
        assert.ok(icons.some(i => i.sizes === `${size}x${size}` && (i.purpose || 'any').split(' ').includes(purpose)),
                  `no ${purpose} icon at ${size} px: ${JSON.stringify(manifest.icons)}`);
    for (const i of icons) {
      assert.equal(`${i.width}x${i.height}`, i.sizes, `${i.src} is ${i.width}x${i.height}, the manifest says ${i.sizes}`);
      if (i.purpose === 'maskable')
        assert.deepEqual(i.corners, [255, 255, 255, 255], `the maskable ${i.src} leaves its corners clear`);
      else
        assert.ok(i.corners.every(a => a < 40), `${i.src} has no rounded corners: alpha ${i.corners}`);
    }
  });

  // A deploy may copy the build's folder without its files' times, each file as new as its
  // compressed copies: the server then sends whichever copy the browser takes, and each must
  // be the file the build wrote.
  test('a copy of the build that lost its files\' times sends each file as the build wrote it', async () => {
    const build = await ownBuild();
    try {
      const names = fs.readdirSync(build.dir, {recursive: true}).filter(n => fs.statSync(path.join(build.dir, n)).isFile());
      const moment = new Date();
      for (const n of names) fs.utimesSync(path.join(build.dir, n), moment, moment);
      let sent = 0;
      for (const n of names.filter(n => !/\.(br|gz)$/.test(n))) {
        for (const [coding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
          if (!fs.existsSync(path.join(build.dir, n + suffix))) continue;
          // Node's fetch decodes what it is sent.
          const r = await fetch(build.url + n, {headers: {'Accept-Encoding': coding}});
          assert.equal(r.headers.get('content-encoding'), coding, `${n}: the ${coding} copy was not sent`);
          const body = Buffer.from(await r.arrayBuffer());
          assert.ok(body.equals(fs.readFileSync(path.join(build.dir, n))), `${n}: its ${coding} copy is another file`);
          sent++;
        }
      }
      assert.ok(sent >= 4, `only ${sent} compressed copies in the build`);
    } finally {
      await build.close();
    }
  });

  test('after one visit the game starts and plays with the server gone', {timeout: 180000}, async () => {
    const own = await serve(buildDir);
    const url = `http://127.0.0.1:${own.address().port}/`;
    let stopped = false;
    try {
      const context = await newContext();
      const page = await open(context, url);
      await waitReady(page);
      await waitOffline(page);
      await page.close();
      await closeServer(own);
      stopped = true;

      const offline = await context.newPage();
      offline.on('pageerror', e => problems.push(`page error offline: ${e.message}`));
      await offline.goto(url + '?ads=consent=obtained');
      // The server is really gone: what the worker does not keep fails.
      const reached = await offline.evaluate(async () => {
        try { await fetch('not-a-file-of-the-build'); return true; } catch (e) { return false; }
      });
      assert.equal(reached, false, 'the server still answers: this start proves nothing');
      await waitReady(offline);
      const s = await until(offline, 'the reward or the menu offline',
                            s => s.room === 'room_RECOMPENSA_DIARIA' || s.room === 'room_MENU');
      const later = await frames(offline, 30);
      assert.ok(later.game_frame > s.game_frame, `the game does not play offline; ${brief(later)}`);
    } finally {
      if (!stopped) await closeServer(own);
    }
  });

  test('a new build replaces the old one at the next start, its old cache deleted', {timeout: 240000}, async () => {
    const build = await ownBuild();
    try {
      const context = await newContext();
      let page = await open(context, build.url);
      await waitReady(page);
      await waitOffline(page);
      const oldCaches = await page.evaluate(() => caches.keys());
      assert.equal(oldCaches.length, 1, `expected one cache of the game's files, got ${oldCaches}`);
      await page.close();

      nextBuild(build.dir);
      // The start that finds the new build may still be the old one; the one after is new.
      let fresh = false, caches = [];
      for (let start = 0; start < 2 && !fresh; start++) {
        page = await startAndUpdate(context, build.url);
        fresh = await isNext(page);
        caches = await page.evaluate(() => caches.keys());
        await page.close();
      }
      assert.ok(fresh, 'two starts after the new build, the page is still the old one');
      assert.equal(caches.length, 1, `the old build's cache was kept beside the new one: ${caches}`);
      assert.notEqual(caches[0], oldCaches[0], 'the new build went into the old build\'s cache');
    } finally {
      await build.close();
    }
  });

  // The server is being updated: the new page and worker are out, index.wasm is only part
  // copied. Starts then go on with the build the worker has, and the save; once the server has
  // the whole new build, it is taken.
  test('a deploy caught half-way: the old build plays on with its save, the cut build is not taken, the whole one is',
       {timeout: 300000}, async () => {
    const build = await ownBuild();
    try {
      const context = await newContext();
      let page = await open(context, build.url + '?ads=consent=obtained');
      await waitReady(page);
      await waitOffline(page);
      const coins = await bankCoins(page);
      const oldCaches = await page.evaluate(() => caches.keys());
      await page.close();

      nextBuild(build.dir);
      const finish = cut(build.dir, 'index.wasm', 300000);
      for (let start = 1; start <= 2; start++) {
        const when = `start ${start} with the deploy half-way`;
        page = await startAndUpdate(context, build.url);
        assert.equal(await isNext(page), false, `${when}: the page is the cut build`);
        await assertSaveKept(page, coins, when);
        const worker = await page.evaluate(async () => ({
          waiting: !!(await navigator.serviceWorker.getRegistration()).waiting,
          caches: await caches.keys(),
        }));
        assert.equal(worker.waiting, false, `${when}: the cut build was installed and waits to take over`);
        assert.deepEqual(worker.caches, oldCaches, `${when}: the caches are not the old build's alone`);
        await page.close();
      }

      finish();
      let fresh = false;
      for (let start = 0; start < 2 && !fresh; start++) {
        page = await startAndUpdate(context, build.url);
        fresh = await isNext(page);
        if (fresh) await assertSaveKept(page, coins, 'the whole new build');
        await page.close();
      }
      assert.ok(fresh, 'two starts after the whole new build came, the page is still the old one');
    } finally {
      await build.close();
    }
  });

  // A first visit while the server has a file cut short: the page asks again, then says what
  // went wrong, and the rest of the loading (the first package, or the game's code and its
  // start) covers none of it.
  for (const {file, bytes, hold} of [
    {file: 'index.wasm', bytes: 300000, hold: 'first.data'},
    {file: 'first.data', bytes: 100000},
  ]) {
    test(`a first visit that gets a cut ${file} says so, and goes on saying it`, {timeout: 120000}, async () => {
      const build = await ownBuild();
      try {
        const size = fs.statSync(path.join(build.dir, file)).size;
        cut(build.dir, file, bytes);
        const words = `${file} came with ${bytes} bytes of ${size}`;
        const held = [];
        let asked = 0;
        const page = await open(await newContext(), build.url, {allow: /could not be loaded/, prepare: async p => {
          p.on('request', r => { if (new URL(r.url()).pathname === '/' + file) asked++; });
          // What would come after the failure is held back until the page has said it.
          if (hold) await p.route(u => u.pathname === '/' + hold, route => { held.push(route); });
        }});
        const said = () => page.evaluate(() => document.getElementById('loading').innerText.replace(/\s+/g, ' '));
        await page.waitForFunction(w => document.getElementById('loading').innerText.includes(w), words, {timeout: 60000})
          .catch(async () => assert.fail(`the page never said "${words}"; it says "${await said()}"`));
        const askedThen = asked;
        assert.ok(askedThen >= 2, `the page gave up on ${file} without asking for it again (${askedThen} requests)`);

        if (hold) {
          while (!held.length) await sleep(20);
          for (const route of held) await route.continue();
          await page.waitForFunction(h => window.ZENTRIX_LOADER.report().packages[h].arrived, hold, {timeout: 60000});
        } else {
          await page.waitForFunction(() => window.zentrix && window.zentrix.loading().runtimeAt > 0, null, {timeout: 60000});
        }
        await page.evaluate(() => new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r))));
        const text = await said();
        assert.ok(text.includes(words), `the words went; the page says "${text}"`);
        const headline = await page.evaluate(() => document.getElementById('loading-text').textContent);
        assert.match(headline, /could not be loaded/, `the loading covered what went wrong; the page says "${text}"`);
        assert.equal(await noteShown(page, 'loading'), true, `the words are not on the screen; the page says "${text}"`);
        assert.equal(await noteShown(page, 'loading-again'), true, 'no way to try again is offered');
        assert.equal(await page.evaluate(() => !!(window.zentrix && window.zentrix.ready)), false, 'a game started');
        assert.equal(asked, askedThen, `the page went on asking for ${file} after it gave up`);
        if (hold) await shot(page, 'load-failed.png');
      } finally {
        await build.close();
      }
    });
  }

  // Files the worker keeps, damaged: each is found at the next start, fetched again and kept
  // whole again, and the game starts on its save.
  test('a start whose cache holds a damaged file fetches it again and plays on its save', {timeout: 240000}, async () => {
    const context = await newContext();
    let page = await open(context, base + '?ads=consent=obtained');
    await waitReady(page);
    await waitOffline(page);
    const coins = await bankCoins(page);
    const sha256 = bytes => crypto.createHash('sha256').update(bytes).digest('hex');
    for (const {file, how, allow} of [
      {file: 'index.wasm', how: 'cut short'},
      {file: 'index.wasm', how: 'garbled'},  // its size right, but it does not compile
      {file: 'index.js', how: 'cut short', allow: /SyntaxError/},
      {file: 'first.data', how: 'cut short'},
    ]) {
      const when = `${file} ${how} in the cache`;
      await page.evaluate(async ({file, how}) => {
        const cache = await caches.open((await caches.keys()).find(k => k.startsWith('zentrix-')));
        const kept = await cache.match(file);
        let bytes = new Uint8Array(await kept.arrayBuffer());
        if (how === 'cut short') bytes = bytes.slice(0, bytes.length >> 1);
        else bytes.fill(0x5a, 0, 64);
        await cache.put(file, new Response(bytes, {headers: kept.headers}));
      }, {file, how});
      await page.close();

      page = await open(context, base, {allow});
      await waitReady(page);
      await assertSaveKept(page, coins, when);
      const kept = await page.evaluate(async file => {
        const cache = await caches.open((await caches.keys()).find(k => k.startsWith('zentrix-')));
        const copy = await cache.match(file);
        if (!copy) return null;
        const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', await copy.arrayBuffer()));
        return Array.from(sum, b => b.toString(16).padStart(2, '0')).join('');
      }, file);
      assert.equal(kept, sha256(fs.readFileSync(path.join(buildDir, file))), `${when}: the worker does not keep it whole again`);
    }
    await page.close();
  });

  // The second tab: Web Locks where the browser has them, the lease in localStorage where not;
  // it takes over by its button or by itself once the first tab is closed.
  const noLocks = () => {
    Object.defineProperty(Navigator.prototype, 'locks', {get: () => undefined, configurable: true});
  };
  // Every write of the save a page makes, counted inside the page.
  const countWrites = () => {
    window.__saveWrites = 0;
    const set = Storage.prototype.setItem;
    Storage.prototype.setItem = function(k, v) {
      if (String(k).startsWith('zentrix/save/')) window.__saveWrites++;
      return set.call(this, k, v);
    };
  };
  const writes = page => page.evaluate(() => window.__saveWrites);

  for (const {name, locks, how} of [
    {name: 'Web Locks, the button', locks: true, how: 'button'},
    {name: 'Web Locks, the first tab closed', locks: true, how: 'close'},
    {name: 'the lease, the button', locks: false, how: 'button'},
    {name: 'the lease, the first tab closed', locks: false, how: 'close'},
  ]) {
    test(`a second tab plays no game on the same save (${name})`, {timeout: 180000}, async () => {
      const context = await newContext(PHONE, locks ? null : noLocks);
      await context.addInitScript(countWrites);
      const a = await open(context);
      await waitReady(a);
      await until(a, 'the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
      assert.equal(await a.evaluate(() => !!navigator.locks), locks, 'the browser\'s Web Locks are not as this case needs');

      const b = await open(context);
      await b.waitForFunction(() => { const e = document.getElementById('zx-elsewhere'); return e && !e.hidden; },
                              null, {timeout: 60000}).catch(async () => {
        assert.fail(`the second tab never said that the game is open in another tab; it shows ${brief(await state(b))}`);
      });
      const stored = await b.evaluate(key => localStorage.getItem(key), SAVE);
      if (how === 'button' && locks) await shot(b, 'second-tab.png');

      // The first tab banks coins; the second stays out of it. Back in front, the first tab
      // may show PAUSED (it was out of sight): a tap goes on.
      await a.bringToFront();
      if ((await frames(a, 5)).paused) {
        await tapGame(a, 360, 200);
        await until(a, 'the first tab going on after a tap', s => !s.paused);
      }
      const had = (await state(a)).global.monedas;
      await a.keyboard.press('ArrowRight');
      await until(a, '1000 coins more after ArrowRight', s => s.global.monedas === had + 1000);
      await frames(a, 30);
      const banked = coinsIn(await a.evaluate(key => localStorage.getItem(key), SAVE));
      assert.equal(banked, had + 1000, 'the first tab did not store its coins');
      const sB = await state(b);
      assert.ok(!sB || sB.frame === 0, `the second tab runs a game of its own; ${brief(sB)}`);
      assert.equal(await b.evaluate(() => window.zentrix.ready), false, 'the second tab says its game is ready');
      assert.equal(await writes(b), 0, 'the second tab wrote the save');
      assert.ok(stored !== null, 'no save stored after the first tab\'s start');

      await b.bringToFront();
      if (how === 'button') {
        await b.tap('#zx-play-here');
        await waitReady(b);
        await a.waitForFunction(() => !document.getElementById('zx-moved').hidden, null, {timeout: 30000});
        const stopped = await state(a);
        await frames(b, 30);
        const still = await state(a);
        assert.equal(still.frame, stopped.frame, 'the first tab goes on playing after it let go');
      } else {
        await a.close({runBeforeUnload: false});
        await waitReady(b);
      }
      assert.equal(await noteShown(b, 'zx-elsewhere'), false, 'the second tab still says the game is elsewhere');
      let s = await until(b, 'the second tab\'s game', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
      const paid = first(s, 'RECOMPENSA_DIARIA')?.vars.Monedas_CNT || 0;  // a new hour's reward
      assert.equal(s.global.monedas - paid, had + 1000, `the second tab lost the first tab's coins; ${brief(s)}`);

      // The second tab's own coins stay stored, whatever the first tab does on its way out.
      if ((await frames(b, 5)).paused) {
        await tapGame(b, 360, 200);
        await until(b, 'the second tab going on after a tap', s => !s.paused);
      }
      s = await state(b);
      await b.keyboard.press('ArrowUp');
      const coins = s.global.monedas;
      s = await until(b, 'a coin more in the second tab', x => x.global.monedas === coins + 1);
      await frames(b, 30);
      if (how === 'button') {
        assert.equal(await noteShown(a, 'zx-moved'), true, 'the first tab does not say the game moved');
        if (locks) await shot(a, 'moved-tab.png');
        const before = await writes(a);
        await a.close({runBeforeUnload: false});
        await frames(b, 10);
        assert.ok(before >= 1, 'the first tab never wrote its coins');
      }
      const kept = coinsIn(await b.evaluate(key => localStorage.getItem(key), SAVE));
      assert.equal(kept, s.global.monedas, 'the stored save is not the second tab\'s');
      await b.close();
    });
  }

  // A page the browser held still past its lease finds another tab holding the save: it stops
  // at once and writes nothing more, whatever the player does there.
  test('the lease: a tab whose lease another tab took stops and writes nothing more', {timeout: 120000}, async () => {
    const context = await newContext(PHONE, noLocks);
    await context.addInitScript(countWrites);
    const a = await open(context);
    await waitReady(a);
    await until(a, 'the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    const stored = await a.evaluate(key => localStorage.getItem(key), SAVE);
    const before = await writes(a);
    // Another tab's lease, as one that found this one lapsed writes it.
    await a.evaluate(() => localStorage.setItem('zentrix/tab-lease',
                                                JSON.stringify({id: 'another-tab', until: Date.now() + 60000})));
    await a.keyboard.press('ArrowRight');
    await a.waitForSelector('#zx-moved', {state: 'visible', timeout: 30000})
      .catch(() => assert.fail('the tab that lost its lease does not say the game moved'));
    await a.keyboard.press('ArrowRight');
    await sleep(1500);  // a renewal of the lease at least; the page's frames have stopped
    assert.equal(await writes(a), before, 'the tab wrote the save after another tab took its lease');
    assert.equal(await a.evaluate(key => localStorage.getItem(key), SAVE), stored, 'the stored save changed');
  });

  test('the tab the game moved away from takes it back with its PLAY HERE', {timeout: 180000}, async () => {
    const context = await newContext();
    const a = await open(context);
    await waitReady(a);
    const b = await open(context);
    await b.waitForSelector('#zx-play-here', {state: 'visible', timeout: 60000});
    await b.tap('#zx-play-here');
    await waitReady(b);
    await b.bringToFront();
    let s = await until(b, 'the second tab\'s game', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    if ((await frames(b, 5)).paused) {
      await tapGame(b, 360, 200);
      await until(b, 'the second tab going on after a tap', s => !s.paused);
    }
    const had = (await state(b)).global.monedas;
    await b.keyboard.press('ArrowRight');
    await until(b, '1000 coins more in the second tab', s => s.global.monedas === had + 1000);

    await a.bringToFront();
    await a.waitForSelector('#zx-play-back', {state: 'visible', timeout: 30000});
    await a.tap('#zx-play-back');
    await waitReady(a);
    await b.waitForSelector('#zx-moved', {state: 'visible', timeout: 30000});
    s = await until(a, 'the game back in the first tab', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    const paid = first(s, 'RECOMPENSA_DIARIA')?.vars.Monedas_CNT || 0;
    assert.equal(s.global.monedas - paid, had + 1000, `the first tab came back without the second's coins; ${brief(s)}`);
    await a.close();
    await b.close();
  });

  test('a phone held sideways is told to turn upright over the paused game; upright again, a tap goes on',
       {timeout: 120000}, async () => {
    const context = await newContext();
    const page = await open(context, base + '?ads=consent=obtained');
    await waitReady(page);
    await until(page, 'the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    await frames(page, 10);
    assert.equal(await noteShown(page, 'zx-upright'), false, 'the note shows on an upright phone');

    await page.setViewportSize({width: PHONE.viewport.height, height: PHONE.viewport.width});
    await page.waitForFunction(() => !document.getElementById('zx-upright').hidden, null, {timeout: 10000})
      .catch(() => assert.fail('the phone held sideways was not told to turn upright'));
    const away = await frames(page, 20);
    assert.equal(away.paused, true, `the game goes on under the note; ${brief(away)}`);
    const held = await frames(page, 20);
    assert.equal(held.game_frame, away.game_frame, `the game ran while the phone was sideways; ${brief(held)}`);
    assert.equal(await noteShown(page, 'zx-upright'), true, 'the note is not on the screen');
    await shot(page, 'turn-upright.png');
    // A tap on the note reaches nothing.
    await page.touchscreen.tap(422, 195);
    const tapped = await frames(page, 20);
    assert.equal(tapped.paused, true, `a tap on the note went on with the game; ${brief(tapped)}`);

    await page.setViewportSize(PHONE.viewport);
    await page.waitForFunction(() => document.getElementById('zx-upright').hidden, null, {timeout: 10000});
    const back = await frames(page, 20);
    assert.equal(back.paused, true, `upright again the game goes on without a tap; ${brief(back)}`);
    await tapGame(page, 360, 200);
    const going = await until(page, 'the game going on after the tap', s => !s.paused);
    const later = await frames(page, 20);
    assert.ok(later.game_frame > going.game_frame, `the game does not run after the tap; ${brief(later)}`);
  });

  test('a desktop browser held wide keeps the black bars and plays on', {timeout: 120000}, async () => {
    const context = await newContext({viewport: {width: 1280, height: 720}});
    const page = await open(context, base + '?ads=consent=obtained');
    await waitReady(page);
    const s = await frames(page, 30);
    const later = await frames(page, 20);
    assert.equal(await noteShown(page, 'zx-upright'), false, 'a desktop browser is told to turn upright');
    assert.equal(later.paused, false, `the game paused on a wide desktop page; ${brief(later)}`);
    assert.ok(later.game_frame > s.game_frame, `the game does not run on a wide desktop page; ${brief(later)}`);
    const box = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return {width: r.width, height: r.height};
    });
    assert.equal(Math.round(box.height), 720, `the game does not fill the page's height: ${JSON.stringify(box)}`);
    assert.ok(Math.abs(box.width - 720 * SCREEN_W / SCREEN_H) <= 1, `the game lost its shape: ${JSON.stringify(box)}`);
  });

  // Started from the home screen the page asks for portrait; in a browser tab it does not. A
  // browser that refuses the lock is no error.
  for (const {mode, refuse, asks} of [
    {mode: 'browser', refuse: false, asks: false},
    {mode: 'standalone', refuse: false, asks: true},
    {mode: 'fullscreen', refuse: false, asks: true},
    {mode: 'fullscreen', refuse: true, asks: true},
  ]) {
    test(`display mode ${mode}${refuse ? ', the lock refused' : ''}: portrait ${asks ? 'asked' : 'not asked'}`,
         {timeout: 120000}, async () => {
      const context = await newContext(PHONE, ({mode, refuse}) => {
        const real = window.matchMedia.bind(window);
        window.matchMedia = q => {
          const m = /\(display-mode:\s*([a-z-]+)\)/.exec(q);
          if (!m) return real(q);
          return {matches: m[1] === mode, media: q, addEventListener() {}, removeEventListener() {}};
        };
        window.__locks = [];
        Object.defineProperty(screen.orientation, 'lock', {configurable: true, value: way => {
          window.__locks.push(way);
          return refuse ? Promise.reject(new DOMException('not here', 'NotSupportedError')) : Promise.resolve();
        }});
      }, {mode, refuse});
      const before = problems.length;
      const page = await open(context);
      await waitReady(page);
      await frames(page, 10);
      const locks = await page.evaluate(() => window.__locks);
      assert.deepEqual(locks, asks ? ['portrait'] : [], `orientation locks asked: ${JSON.stringify(locks)}`);
      assert.deepEqual(problems.slice(before), [], 'the page reported errors');
      await page.close();
    });
  }

  test('no console error, no page error, no request off the machine', () => {
    assert.deepEqual(problems, [], `the pages reported:\n${problems.join('\n')}`);
  });
});
