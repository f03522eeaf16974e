// The browser's storage full to its last character, in headless Chromium as a phone: nothing
// the player has is lost to it. A damaged save keeps its coins over visits until there is room
// to keep its bytes aside, and then both land; a consent answer given meanwhile lands once
// there is room, and the dialog does not come back. Each test has a browser context of its own:
// its storage starts empty.
//
//   cd tests/web && node --test storage.test.mjs
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree),
// ZENTRIX_CHROMIUM the browser.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from './serve.mjs';
import {PHONE, launchBrowser, tapGame} from './phone.mjs';
import {fillStorage, freeStorage} from './fill_storage.mjs';
import {coinsIn, first, opsOf, sleep} from './state.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));

const PREFIX = 'zentrix/save/';
const SAVE_KEY = PREFIX + 'data.ini', DAMAGED_KEY = PREFIX + 'data.ini.damaged', SETTINGS_KEY = PREFIX + 'settings.ini';
const DECLINE = {x: 220, y: 840};  // the consent dialog's button

// A save some of which can be read: 5000 coins and an upgrade, between a junk line, a line
// cut by a NUL byte and a block of zeros as a power cut leaves. Each character is one byte of
// the file, as the page keeps it; one above 127 too.
const DAMAGED = '[001]\nglobal.player=1\n[005]\nglobal.monedas=5000\n%%% caf\u00e9 \u00ff not a line of the game\n' +
                'global.\u0000score=9\n\u0000\u0000\u0000\u0000\u0000\u0000\u0000\u0000\n[021]\nglobal.shop_vida=2\n';


function brief(s) {
  if (!s) return 'no game state at all';
  const g = s.global || {};
  return `room ${s.room}, page frame ${s.frame}, coins ${g.monedas}, health upgrade ${g.shop_vida}, ` +
         `notices ${JSON.stringify(s.notices)}, calls ${opsOf(s).join(' ')}`;
}

describe('ZENTRIX in a phone\'s browser: the storage full loses nothing', () => {
  let server, browser, base;

  before(async () => {
    assert.ok(fs.existsSync(path.join(buildDir, 'index.html')), `no page in ${buildDir}: run ./dev web-build first`);
    server = await serve(buildDir);
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await launchBrowser();
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await new Promise(resolve => server.close(resolve));
  });

  // A fresh phone (empty storage). `blank()` opens a page of the game's address without the
  // game, to set its storage up before the game first reads it.
  async function phone() {
    const context = await browser.newContext(PHONE);
    await context.route(base + 'blank', route => route.fulfill({status: 200, contentType: 'text/html', body: '<title>blank</title>'}));
    const page = await context.newPage();
    const problems = [], lines = [];
    page.on('pageerror', e => problems.push(`page error: ${e.message}`));
    page.on('console', m => {
      lines.push(m.text());
      if (m.type() === 'error') problems.push(`console error: ${m.text()}`);
    });
    const state = () => page.evaluate(() => window.zentrix.state());
    // Every wait is for something the game does (`ok` may read the page: it may be async); the
    // bound on time only stops a hang. With `frames`, the game running that many frames without
    // it fails too.
    async function until(what, ok, {frames = 0, timeoutMs = 60000} = {}) {
      const end = Date.now() + timeoutMs;
      const start = frames ? (await state()).frame : 0;
      for (;;) {
        const s = await state();
        if (s && await ok(s)) return s;
        if (frames && s.frame > start + frames) assert.fail(`expected ${what} within ${frames} frames; the game shows ${brief(s)}`);
        if (Date.now() > end) assert.fail(`expected ${what}; the game shows ${brief(s)}`);
        await sleep(50);
      }
    }
    const frames = async n => {
      const start = (await state()).frame;
      return until(`${n} more frames`, s => s.frame >= start + n, {timeoutMs: 20000 + n * 200});
    };
    async function open(query = '') {
      await page.goto(base + query);
      await page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
      return until('the game started', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    }
    async function reload() {
      await page.reload();
      await page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
      return until('the game started again', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    }
    const tap = (gx, gy) => tapGame(page, gx, gy);
    const fill = async () => {
      const r = await page.evaluate(fillStorage);
      assert.ok(r.refused && r.keys > 0, `could not fill the storage: ${JSON.stringify(r)}`);
    };
    const stored = key => page.evaluate(k => localStorage.getItem(k), key);
    const counted = () => until('the hourly reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    // From the reward to the menu, where nothing changes the coins (a new hour on the reward
    // screen would pay again).
    const toMenu = async () => {
      await tap(360, 640);
      return until('the menu', s => s.room === 'room_MENU');
    };
    const close = async () => {
      await context.close();
      assert.deepEqual(problems, [], `the page reported:\n${problems.join('\n')}`);
    };
    return {page, lines, state, until, frames, open, reload, tap, fill, stored, counted, toMenu, close,
            blank: () => page.goto(base + 'blank'), free: () => page.evaluate(freeStorage)};
  }

  test('a damaged save keeps its coins while the storage is full, and its bytes land beside the new save once there is room',
       {timeout: 300000}, async () => {
    const p = await phone();
    await p.blank();
    await p.page.evaluate(([k, v]) => localStorage.setItem(k, v), [SAVE_KEY, DAMAGED]);
    assert.equal(await p.stored(SAVE_KEY), DAMAGED, 'the storage does not keep the damaged save as it was given');
    await p.fill();

    // The first visit: played as far as it could be read, the reward paid on top; the bytes
    // cannot be kept aside, so nothing is written over them.
    await p.open('?ads=consent=obtained');
    let s = await p.counted();
    let reward = first(s, 'RECOMPENSA_DIARIA');
    assert.ok(reward.vars.Monedas_CNT > 0, `expected a reward due; ${brief(s)}`);
    assert.equal(s.global.monedas, 5000 + reward.vars.Monedas_CNT, `the damaged save's coins were not played; ${brief(s)}`);
    assert.equal(s.global.shop_vida, 2, brief(s));
    await p.toMenu();
    s = await p.until('the player told that the game cannot save', s => s.notices.cannot_save === true, {frames: 120});
    await p.frames(30);  // tried again every frame, refused every time
    s = await p.state();
    assert.equal(s.notices.cannot_save, true, `the notice went while the storage is full; ${brief(s)}`);
    assert.equal(await p.stored(SAVE_KEY), DAMAGED, 'the damaged save was written over or moved while its bytes were kept nowhere else');
    assert.equal(await p.stored(DAMAGED_KEY), null, 'a copy was stored in a storage that refuses everything');

    // The next visit, the storage still full: the same coins again, and the reward on top.
    await p.reload();
    s = await p.counted();
    reward = first(s, 'RECOMPENSA_DIARIA');
    assert.equal(s.global.monedas - reward.vars.Monedas_CNT, 5000, `the coins of the damaged save were lost; ${brief(s)}`);
    await p.toMenu();
    assert.equal(await p.stored(SAVE_KEY), DAMAGED, 'the damaged save changed on the second visit');

    // Neither visit claimed the bytes were kept.
    const told = p.lines.filter(l => l.includes('data.ini.damaged'));
    assert.ok(told.length > 0, `nothing said of the damaged save; the console:\n${p.lines.join('\n')}`);
    for (const line of told)
      assert.match(line, /cannot be kept as \S*data\.ini\.damaged/, `the console claims what did not happen: ${line}`);

    // Room again: the bytes are kept aside as they were, then the waiting save lands.
    await p.free();
    s = await p.until('the notice gone once the saves landed', s => s.notices.cannot_save === false, {frames: 120});
    assert.equal(await p.stored(DAMAGED_KEY), DAMAGED, 'data.ini.damaged does not hold the damaged save\'s bytes');
    s = await p.frames(2);
    assert.equal(coinsIn(await p.stored(SAVE_KEY)), s.global.monedas, `the new save did not land; ${brief(s)}`);
    assert.equal(s.global.monedas, 5000 + reward.vars.Monedas_CNT, `the coins changed as the saves landed; ${brief(s)}`);
    await p.close();
  });

  test('a consent answer given while the storage is full lands once there is room, and is not asked again',
       {timeout: 300000}, async () => {
    const p = await phone();
    await p.open('?ads=consent=required');
    let s = await p.until('the consent dialog shown', s => opsOf(s).includes('show_form'));
    await p.counted();
    await p.frames(10);
    await p.fill();
    await p.tap(DECLINE.x, DECLINE.y);
    s = await p.until('the dialog answered', s => opsOf(s).includes('create_banner'));
    assert.equal(s.ads.non_personalised, true, `Decline means non-personalised advertisements; ${brief(s)}`);
    s = await p.until('the player told that the game cannot save', s => s.notices.cannot_save === true, {frames: 120});
    const refused = await p.stored(SETTINGS_KEY);
    assert.ok(!/^consent=/m.test(refused || ''), `settings.ini was stored in a full storage: ${refused}`);

    await p.free();
    let kept = null;
    await p.until('the answer in settings.ini once there is room',
                  async () => (kept = await p.stored(SETTINGS_KEY) || '').split('\n').includes('consent=0'),
                  {frames: 120})
      .catch(e => assert.fail(`${e.message}; settings.ini holds ${JSON.stringify(kept)}`));

    // The next visit: answered, so no dialog, and the answer is the one given.
    await p.reload();
    s = await p.until('the advertisements set up after the reload', s => opsOf(s).includes('create_banner'));
    assert.ok(!opsOf(s).includes('show_form') && !opsOf(s).includes('load_form'), `asked again after an answer; ${brief(s)}`);
    assert.equal(s.ads.non_personalised, true, `the answer changed over the reload; ${brief(s)}`);
    await p.close();
  });
});
