// The browser build as a player feels it beyond the picture, in headless Chromium as a phone:
// a save that the browser's storage refuses is told on screen and lands on its own once there
// is room again; the consent answer holds over a reload; a hit on the ship buzzes the phone; the
// pause menu's volume is heard in the channel's gain and its vibration switch stops the buzz.
// Each test has a browser context of its own: its storage starts empty.
//
//   cd tests/web && node --test feel.test.mjs
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree),
// ZENTRIX_CHROMIUM the browser, ZENTRIX_WEB_SHOTS where the screenshots go (tests/web/shots/).
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from './serve.mjs';
import {PHONE, SCREEN_H, SCREEN_W, launchBrowser, tapGame} from './phone.mjs';
import {fillStorage, freeStorage} from './fill_storage.mjs';
import {coinsIn, first, opsOf, sleep} from './state.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));
const shotsDir = path.resolve(process.env.ZENTRIX_WEB_SHOTS || path.join(here, 'shots'));

const SAVE_KEY = 'zentrix/save/data.ini', SETTINGS_KEY = 'zentrix/save/settings.ini';
const ACCEPT = {x: 500, y: 840}, DECLINE = {x: 220, y: 840};  // the consent dialog's buttons


// Runs in the page before the game: every navigator.vibrate call is kept in window.__vibrations.
function recordVibrations() {
  const calls = window.__vibrations = [];
  Object.defineProperty(Navigator.prototype, 'vibrate', {
    configurable: true,
    value: pattern => { calls.push(pattern); return true; },
  });
}

function brief(s) {
  if (!s) return 'no game state at all';
  const g = s.global || {};
  return `room ${s.room}, page frame ${s.frame}, coins ${g.monedas}, health ${g.health}, ` +
         `shields ${g.CONSUMIBLES_ESCUDO}, notices ${JSON.stringify(s.notices)}, calls ${opsOf(s).join(' ')}`;
}

describe('ZENTRIX in a phone\'s browser: saves, consent and touch feedback', () => {
  let server, browser, base;

  before(async () => {
    assert.ok(fs.existsSync(path.join(buildDir, 'index.html')), `no page in ${buildDir}: run ./dev web-build first`);
    fs.mkdirSync(shotsDir, {recursive: true});
    server = await serve(buildDir);
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await launchBrowser();
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await new Promise(resolve => server.close(resolve));
  });

  // A fresh phone (empty storage) with the page's helpers; `init` runs in the page before it.
  async function phone(init) {
    const context = await browser.newContext(PHONE);
    if (init) await context.addInitScript(init);
    const page = await context.newPage();
    const problems = [];
    page.on('pageerror', e => problems.push(`page error: ${e.message}`));
    page.on('console', m => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    const state = () => page.evaluate(() => window.zentrix.state());
    // Every wait is for something the game does; the bound only stops a hang.
    async function until(what, ok, timeoutMs = 60000) {
      const end = Date.now() + timeoutMs;
      for (;;) {
        const s = await state();
        if (s && ok(s)) return s;
        if (Date.now() > end) assert.fail(`expected ${what}; the game shows ${brief(s)}`);
        await sleep(50);
      }
    }
    async function frames(n) {
      const start = (await state()).frame;
      await until(`${n} more frames`, s => s.frame >= start + n, 20000 + n * 200);
    }
    async function open(query = '') {
      await page.goto(base + query);
      await page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
      await until('the game started', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    }
    const tap = (gx, gy) => tapGame(page, gx, gy);
    async function tapKind(kind) {
      const s = await until(`a ${kind} on the screen`, s => first(s, kind));
      const e = first(s, kind);
      await tap(e.x - s.camera.x, e.y - s.camera.y);
    }
    async function shot(name) {
      const file = path.join(shotsDir, name);
      await page.screenshot({path: file});
      assert.ok(fs.statSync(file).size > 10000, `the screenshot ${file} is nearly empty`);
    }
    const stored = key => page.evaluate(k => localStorage.getItem(k), key);
    const close = async () => {
      await context.close();
      assert.deepEqual(problems, [], `the page reported:\n${problems.join('\n')}`);
    };
    return {page, state, until, frames, open, tap, tapKind, shot, stored, close};
  }

  test('a save the full storage refuses is told on screen and lands by itself once there is room', {timeout: 300000}, async () => {
    const p = await phone();
    await p.open('?ads=consent=obtained');
    await p.until('the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    // Coins back to 0, kept: the longer number later needs room the storage no longer has.
    await p.page.keyboard.press('ArrowLeft');
    for (let i = 0; i < 200 && coinsIn(await p.stored(SAVE_KEY)) !== 0; i++) await p.frames(1);
    assert.equal(coinsIn(await p.stored(SAVE_KEY)), 0, 'expected the save of 0 coins in the storage');
    let s = await p.state();
    assert.equal(s.notices.cannot_save, false, brief(s));

    // The storage filled with junk to its last character.
    const junk = await p.page.evaluate(fillStorage);
    assert.ok(junk.refused && junk.keys > 0, `could not fill the storage: ${JSON.stringify(junk)}`);

    await p.page.keyboard.press('ArrowRight');  // +1000 coins: a save that needs more room
    s = await p.until('the player told that the game cannot save', s => s.notices.cannot_save === true);
    assert.equal(s.global.monedas, 1000, brief(s));
    await p.frames(30);  // it tries again every frame, and keeps telling
    s = await p.state();
    assert.equal(s.notices.cannot_save, true, `the notice went while the storage is still full; ${brief(s)}`);
    assert.equal(coinsIn(await p.stored(SAVE_KEY)), 0, 'the stored save changed while the storage was full');
    await p.shot('cannot_save.png');

    // Room again: the waiting save lands by itself, no reload, and the notice goes.
    await p.page.evaluate(freeStorage);
    s = await p.until('the notice gone once a write worked', s => s.notices.cannot_save === false, 30000);
    assert.equal(coinsIn(await p.stored(SAVE_KEY)), 1000, `the waiting save did not land; ${brief(s)}`);
    await p.page.reload();
    await p.page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
    s = await p.until('the game started again', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    const reward = first(s, 'RECOMPENSA_DIARIA');
    assert.equal(s.global.monedas - (reward ? reward.vars.Monedas_CNT : 0), 1000, `after the reload; ${brief(s)}`);
    await p.close();
  });

  for (const answer of [{name: 'Accept', at: ACCEPT, line: 'consent=1', nonPersonalised: false},
                        {name: 'Decline', at: DECLINE, line: 'consent=0', nonPersonalised: true}]) {
    test(`the consent answer (${answer.name}) holds over a reload, and a cleared key asks again`, {timeout: 300000}, async () => {
      const p = await phone();
      await p.open('?ads=consent=required');
      let s = await p.until('the consent dialog shown', s => opsOf(s).includes('show_form'));
      await p.frames(10);
      await p.tap(answer.at.x, answer.at.y);
      s = await p.until('the dialog answered', s => opsOf(s).includes('create_banner'));
      assert.equal(s.ads.non_personalised, answer.nonPersonalised, brief(s));
      const settings = await p.stored(SETTINGS_KEY);
      assert.ok((settings || '').split('\n').includes(answer.line), `settings.ini kept: ${settings}`);

      await p.page.reload();
      await p.page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
      s = await p.until('the advertisements set up after the reload', s => opsOf(s).includes('create_banner'));
      assert.ok(!opsOf(s).includes('show_form') && !opsOf(s).includes('load_form'),
                `asked again after an answer; ${brief(s)}`);
      assert.equal(s.ads.non_personalised, answer.nonPersonalised, `after the reload; ${brief(s)}`);

      // The player wants to be asked again: the key cleared, the next visit asks.
      await p.page.evaluate(k => localStorage.removeItem(k), SETTINGS_KEY);
      await p.page.reload();
      await p.page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
      await p.until('the consent dialog after the key was cleared', s => opsOf(s).includes('show_form'));
      await p.close();
    });
  }

  test('a hit on the ship buzzes the phone, and the first run shows how to fly', {timeout: 300000}, async () => {
    const p = await phone(recordVibrations);
    await p.open('?ads=consent=obtained');
    await p.until('the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    await p.tap(360, 640);
    await p.until('the menu', s => s.room === 'room_MENU');
    await p.frames(20);
    await p.tapKind('MENU_Boton_Play');
    let s = await p.until('the ship flown in', s => s.room === 'room_NIVEL' && first(s, 'PLAYER')?.vars.control === 1);
    assert.equal(s.notices.first_hint, true, `no hint on a first run; ${brief(s)}`);
    await p.shot('first_hint.png');
    assert.deepEqual(await p.page.evaluate(() => window.__vibrations), [], 'a buzz before any hit');

    // The ship held still in the middle: the hazards find it.
    const start = s.global.health + s.global.CONSUMIBLES_ESCUDO;
    const box = await p.page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height};
    });
    const cdp = await p.page.context().newCDPSession(p.page);
    const at = {x: box.left + 360 * box.width / SCREEN_W, y: box.top + 1000 * box.height / SCREEN_H};
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{...at, id: 1}]});
    s = await p.until('the hint gone with the first touch', s => s.notices.first_hint === false);
    s = await p.until('the ship hit', s => s.global.health + s.global.CONSUMIBLES_ESCUDO < start || !first(s, 'PLAYER'),
                      240000);
    const buzzes = await p.page.evaluate(() => window.__vibrations);
    assert.ok(buzzes.length >= 1 && buzzes.every(ms => ms > 0 && ms <= 1000),
              `expected a short buzz for the hit; navigator.vibrate got ${JSON.stringify(buzzes)}`);
    await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});

    // The next visit: the player has flown, no hint.
    await p.page.reload();
    await p.page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
    await p.until('the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    await p.tap(360, 640);
    await p.until('the menu', s => s.room === 'room_MENU');
    await p.frames(20);
    await p.tapKind('MENU_Boton_Play');
    s = await p.until('the level again', s => s.room === 'room_NIVEL' && first(s, 'PLAYER'));
    assert.equal(s.notices.first_hint, false, `the hint came back after the player had flown; ${brief(s)}`);
    await p.close();
  });

  test('the pause button opens the menu; its volume reaches the music and vibration off stops the buzz', {timeout: 300000}, async () => {
    const p = await phone(recordVibrations);
    const PAUSE = {x: 656, y: 64}, MUSIC_DOWN = {x: 378, y: 520}, VIBRATION = {x: 480, y: 780};
    const RESUME = {x: 360, y: 355}, QUIT = {x: 360, y: 1080}, YES = {x: 220, y: 745};
    const buzzes = () => p.page.evaluate(() => window.__vibrations.length);
    const music = async () => (await p.page.evaluate(() => window.zentrix.channels())).filter(c => c.loop);
    // Waits for something of the page's that the game state does not hold.
    async function waitFor(what, ok, timeoutMs = 20000) {
      const end = Date.now() + timeoutMs;
      while (!(await ok())) {
        if (Date.now() > end) assert.fail(`expected ${what}`);
        await sleep(50);
      }
    }
    await p.open('?ads=consent=obtained');
    await p.until('the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    await p.tap(360, 640);

    // Two runs, each given up from the pause menu: the first with vibration on, the second off.
    for (const vibration of [true, false]) {
      await p.until('the menu', s => s.room === 'room_MENU');
      await p.frames(20);
      await p.tapKind('MENU_Boton_Play');
      await p.until('the ship flown in', s => s.room === 'room_NIVEL' && first(s, 'PLAYER')?.vars.control === 1);
      if (vibration) await p.shot('pause_button.png');
      await p.tap(PAUSE.x, PAUSE.y);
      let s = await p.until('the pause menu', s => s.pause_menu === 'menu' && s.paused);
      const frame = s.game_frame;
      if (vibration) {
        await p.shot('pause_menu.png');
        // MUSIC down three steps: the level's music plays at 0.7 from then on.
        assert.deepEqual((await music()).map(c => c.gain), [1], 'the level music at full volume');
        for (let i = 0; i < 3; i++) await p.tap(MUSIC_DOWN.x, MUSIC_DOWN.y);
        await waitFor('the music at 70', async () => (await music()).every(c => Math.abs(c.gain - 0.7) < 1e-6));
        assert.equal((await music()).length, 1);
        // RESUME: three seconds of count, and play goes on.
        await p.tap(RESUME.x, RESUME.y);
        await p.until('the count', s => s.pause_menu === 'count');
        s = await p.until('play going on', s => !s.paused, 20000);
        assert.ok(s.game_frame >= frame, brief(s));
        await p.tap(PAUSE.x, PAUSE.y);
        await p.until('the pause menu again', s => s.pause_menu === 'menu');
      } else {
        await p.tap(VIBRATION.x, VIBRATION.y);
        await waitFor('vibration off in the settings', async () =>
          ((await p.stored(SETTINGS_KEY)) || '').split('\n').includes('vibration=0'));
      }
      const before = await buzzes();
      await p.tap(QUIT.x, QUIT.y);
      await p.until('the question', s => s.pause_menu === 'confirm');
      if (vibration) await p.shot('pause_quit.png');
      await p.tap(YES.x, YES.y);
      s = await p.until('the run ended as a loss', s => first(s, 'NIVEL_Completado') && !first(s, 'PLAYER'));
      await p.frames(10);
      assert.equal(await buzzes(), before + (vibration ? 1 : 0),
                   `the loss ${vibration ? 'buzzes' : 'is silent with vibration off'}: ${JSON.stringify(await p.page.evaluate(() => window.__vibrations))}`);
      await p.until('the Next button', s => first(s, 'BOTON_Next'), 20000);
      await p.tapKind('BOTON_Next');
    }
    const settings = (await p.stored(SETTINGS_KEY)) || '';
    assert.ok(settings.split('\n').includes('music_volume=70'), `settings.ini kept: ${settings}`);
    await p.close();
  });
});
