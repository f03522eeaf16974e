// Plays the browser build in headless Chromium as a phone would: a 390 x 844 screen at three
// device pixels a point, touch only. One browser and one page go through the game in order:
// the hourly reward and the consent dialog, the menu, the ship screen and a purchase, Back
// (the game's button and the browser's), a run steered by a held finger, the frame pacing in
// play (what the game does with each refresh the browser offers; how many it offers is the
// machine's, printed here and measured by `./dev web-bench`), a boss fight, and a reload that must bring the same coins and purchases back.
//
//   cd tests/web && npm ci && npm test
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree),
// ZENTRIX_CHROMIUM the browser (default: chromium on PATH), ZENTRIX_WEB_SHOTS where the
// screenshots go (default: tests/web/shots/).
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from './serve.mjs';
import {PHONE, launchBrowser} from './phone.mjs';
import {describePacing, readPacing, startRefreshRecord} from './pacing.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));
const shotsDir = path.resolve(process.env.ZENTRIX_WEB_SHOTS || path.join(here, 'shots'));

const SCREEN_W = 720, SCREEN_H = 1280;

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// What the game's own state says, in one line, for a failure's message.
function brief(s) {
  if (!s) return 'no game state at all (window.zentrix.state() gave nothing)';
  const g = s.global || {};
  const kinds = [...new Set((s.entities || []).map(e => e.kind))];
  return `room ${s.room}, page frame ${s.frame}, game frame ${s.game_frame}, paused ${s.paused}, ` +
         `coins ${g.monedas}, health upgrade ${g.shop_vida}, health ${g.health}, round ${g.ronda}, ` +
         `reward ${g.recompensa_diaria}; entities: ${kinds.slice(0, 25).join(' ')}` +
         `${kinds.length > 25 ? ' ...' : ''}`;
}

const first = (s, kind) => s.entities.find(e => e.kind === kind);
const opsOf = s => (s.ads && s.ads.calls ? s.ads.calls.map(c => c.op) : []);

describe('ZENTRIX in a phone\'s browser', () => {
  let server, browser, context, page, cdp, base;
  const problems = [];  // console errors and page errors, the whole way through
  let broken = '';      // the first step that failed: the later ones stand on it

  const state = () => page.evaluate(() => window.zentrix.state());

  // Polls the game until `ok(state)` holds; otherwise fails saying what was awaited and what
  // the game showed instead. The bound is generous: a small, busy machine offers the page far
  // fewer than 60 frames a second, and every wait here is for something the game does.
  async function until(what, ok, timeoutMs = 30000) {
    const end = Date.now() + timeoutMs;
    let s = null;
    for (;;) {
      s = await state();
      if (s && ok(s)) return s;
      if (Date.now() > end) assert.fail(`expected ${what} within ${timeoutMs / 1000} s; the game shows ${brief(s)}`);
      await sleep(50);
    }
  }

  // Waits for `n` more game frames of the page; a page resting on its PAUSED screen runs none,
  // and for it `n` of the browser's refreshes go by instead (counted in the page).
  async function frames(n) {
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

  // Waits for the page to rest on the PAUSED screen.
  async function rested(what) {
    await page.waitForFunction(() => window.zentrix.resting(), null, {timeout: 30000, polling: 50})
      .catch(async () => assert.fail(`expected the page to rest ${what}; the game shows ${brief(await state())}`));
    return state();
  }

  // A game point (0..720, 0..1280) as a point of the page: the canvas keeps the game's shape
  // inside the page, with black bars around it.
  async function pagePoint(gx, gy) {
    const r = await page.evaluate(() => {
      const b = document.getElementById('screen').getBoundingClientRect();
      return {left: b.left, top: b.top, width: b.width, height: b.height};
    });
    return {x: r.left + gx * r.width / SCREEN_W, y: r.top + gy * r.height / SCREEN_H};
  }

  async function tap(gx, gy) {
    const p = await pagePoint(gx, gy);
    await page.touchscreen.tap(p.x, p.y);
  }

  // Taps the middle of an entity of this kind, as the autoplay bot does; the entity must be on
  // the screen now.
  async function tapKind(kind) {
    const s = await until(`a ${kind} on the screen`, s => first(s, kind));
    const e = first(s, kind);
    await tap(e.x - s.camera.x, e.y - s.camera.y);
    return s;
  }

  // A finger held on the screen, moved through the DevTools protocol so that it stays down
  // across many frames.
  const finger = {
    async down(gx, gy) {
      const p = await pagePoint(gx, gy);
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{x: p.x, y: p.y, id: 1}]});
    },
    async move(gx, gy) {
      const p = await pagePoint(gx, gy);
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [{x: p.x, y: p.y, id: 1}]});
    },
    async up() {
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
    },
  };

  async function shot(name) {
    const file = path.join(shotsDir, name);
    await page.screenshot({path: file});
    const size = fs.statSync(file).size;
    assert.ok(size > 10000, `the screenshot ${file} holds only ${size} bytes`);
  }

  async function waitReady() {
    try {
      await page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
    } catch (e) {
      // A start that failed says why on the loading screen.
      const text = await page.evaluate(() => {
        const box = document.getElementById('loading');
        return box && box.classList.contains('failed') ? box.innerText.replace(/\s+/g, ' ')
                                                      : document.getElementById('message')?.textContent || '';
      }).catch(() => '');
      assert.fail(`expected window.zentrix.ready within 60 s; the page says "${text}"; ` +
                  `errors so far: ${problems.join(' | ') || 'none'}`);
    }
  }

  // Each step stands on the ones before it: after a failure the rest are skipped, not failed
  // for the wrong reason. A step that leaves the game as it found it (gate false) fails alone.
  function step(name, fn, {timeout = 60000, gate = true} = {}) {
    test(name, {timeout}, async t => {
      if (broken) return t.skip(`"${broken}" failed`);
      try {
        await fn(t);
      } catch (e) {
        if (gate) broken = name;
        throw e;
      }
    });
  }

  before(async () => {
    assert.ok(fs.existsSync(path.join(buildDir, 'index.html')),
              `no page in ${buildDir}: build it first (emcmake cmake -S . -B build-web && cmake --build build-web)`);
    fs.mkdirSync(shotsDir, {recursive: true});
    server = await serve(buildDir);
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await launchBrowser();
    context = await browser.newContext(PHONE);
    // The reward's coins count up within the first half second of the game's frames: a sampler
    // inside the page reads them every 50 ms from the moment the game is ready until they are
    // counted out, so that nothing is missed.
    // The browser's refreshes, counted in the page (a resting game asks for none of its own).
    await context.addInitScript(() => {
      window.__refreshes = 0;
      const tick = () => { window.__refreshes++; requestAnimationFrame(tick); };
      requestAnimationFrame(tick);
    });
    await context.addInitScript(() => {
      const samples = window.__coinSamples = [];
      let readyAt = 0;
      const id = setInterval(() => {
        const z = window.zentrix;
        if (!z || !z.ready) return;
        if (!readyAt) readyAt = performance.now();
        const s = z.state();
        const reward = s.entities.find(e => e.kind === 'RECOMPENSA_DIARIA');
        samples.push({frame: s.frame, room: s.room, coins: s.global.monedas,
                      counted: reward ? reward.vars.Monedas : null, owed: reward ? reward.vars.Monedas_CNT : null});
        if ((reward && reward.vars.control === 1) || performance.now() - readyAt > 30000) clearInterval(id);
      }, 50);
    });
    page = await context.newPage();
    page.on('console', m => { if (m.type() === 'error') problems.push(`console error: ${m.text()}`); });
    page.on('pageerror', e => problems.push(`page error: ${e.message}`));
    cdp = await context.newCDPSession(page);
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await new Promise(resolve => server.close(resolve));
  });

  step('the page starts on the hourly reward, its coins counting up under the consent dialog', async () => {
    await page.goto(base);
    await waitReady();
    let s = await until('the hourly reward screen', s => s.room === 'room_RECOMPENSA_DIARIA');
    // The count-up is over once the screen says so.
    s = await until('the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    const reward = first(s, 'RECOMPENSA_DIARIA');
    const samples = (await page.evaluate(() => window.__coinSamples.slice()))
      .filter(x => x.room === 'room_RECOMPENSA_DIARIA' && x.owed !== null);
    // The reward is paid whole as the screen opens; the HUD counts it up (what it shows: the
    // coins held less those of the reward still to count).
    for (const x of samples)
      assert.equal(x.coins, x.owed, `expected the whole reward held from the start, frame ${x.frame}: ${JSON.stringify(x)}`);
    const coins = samples.map(x => x.coins - (x.owed - x.counted));
    const seen = [...new Set(coins)];
    assert.ok(seen.length >= 4,
              `expected the coins to take several values while counting up, sampled every 50 ms; saw ${seen.join(', ')}`);
    for (let i = 1; i < coins.length; i++)
      assert.ok(coins[i] >= coins[i - 1], `the coins went down while counting up: ${coins.join(', ')}`);
    // A fresh player had nothing: all the coins are the reward's.
    assert.ok(reward.vars.Monedas_CNT > 0, `expected a reward due on a fresh start; ${brief(s)}`);
    assert.equal(s.global.monedas, reward.vars.Monedas_CNT,
                 `expected the coins to end at the reward paid; ${brief(s)}`);
    assert.equal(s.global.recompensa_diaria, 1, `expected the first reward taken; ${brief(s)}`);

    // The consent dialog comes up over the reward, asked of a player who never answered.
    s = await until('the consent dialog shown', s => opsOf(s).includes('show_form'));
    assert.ok(!opsOf(s).includes('create_banner'), `no advertisement before the answer; calls: ${opsOf(s)}`);
    await frames(5);
    await shot('consent.png');
  });

  step('a tap on the dialog is the dialog\'s; Accept closes it and the game goes on', async () => {
    // A tap beside the buttons: the dialog keeps it, the reward screen never sees the lift.
    await tap(360, 600);
    await frames(20);
    let s = await state();
    assert.equal(s.room, 'room_RECOMPENSA_DIARIA', `a tap on the consent dialog reached the game; ${brief(s)}`);
    assert.ok(!opsOf(s).includes('create_banner'), `a tap beside the buttons answered the dialog; calls: ${opsOf(s)}`);

    await tap(500, 840);  // ACCEPT
    s = await until('the dialog answered and the advertisements set up',
                    s => opsOf(s).includes('create_banner') && opsOf(s).includes('load_interstitial'));
    assert.equal(s.ads.non_personalised, false, `Accept means personalised advertisements; ads: ${JSON.stringify(s.ads)}`);
    await frames(20);
    s = await state();
    assert.equal(s.room, 'room_RECOMPENSA_DIARIA', `the tap on Accept reached the game too; ${brief(s)}`);
    assert.equal(s.ads.banner.visible, true, `the banner shows on the reward screen; ads: ${JSON.stringify(s.ads)}`);
    await shot('reward.png');
  });

  step('a tap leaves the reward for the menu, and a tile opens the ship screen', async () => {
    await tap(360, 640);
    await until('the menu after a tap on the reward', s => s.room === 'room_MENU');
    await frames(20);
    await shot('menu.png');
    await tapKind('MENU_Select_Player');
    await until('the ship screen after a tap on its tile', s => s.room === 'room_SELECT_PLAYER');
    await frames(20);
    await shot('ship.png');
  });

  step('health upgrades are bought with coins, the developer key adds coins', async () => {
    let s = await state();
    const buy = async () => {
      const before = s;
      const tile = first(before, 'SHOP_VIDA');
      assert.ok(tile, `expected the health tile on the ship screen; ${brief(before)}`);
      const price = tile.vars.Coins * (before.global.shop_vida + 1);
      assert.ok(before.global.monedas >= price, `expected coins enough for ${price}; ${brief(before)}`);
      await tap(tile.x - before.camera.x, tile.y - before.camera.y);
      s = await until(`the health upgrade at ${before.global.shop_vida + 1}`,
                      x => x.global.shop_vida === before.global.shop_vida + 1);
      assert.equal(s.global.monedas, before.global.monedas - price,
                   `expected ${price} coins spent (had ${before.global.monedas}); ${brief(s)}`);
      await frames(3);
      const later = await state();
      assert.equal(later.global.shop_vida, s.global.shop_vida, `one tap bought more than once; ${brief(later)}`);
      s = later;
    };
    // The reward alone pays for the first level.
    await buy();
    const coins = s.global.monedas;
    await page.keyboard.press('ArrowRight');
    s = await until('1000 coins more after ArrowRight', x => x.global.monedas === coins + 1000);
    // Four more levels, for a ship that lives to meet the boss.
    for (let i = 0; i < 4; i++) await buy();
    assert.equal(s.global.shop_vida, 5, `expected the health upgrade at 5; ${brief(s)}`);
    assert.equal(s.global.health, 5 + s.global.shop_vida, `the upgrade raises the health; ${brief(s)}`);
  });

  step('Back, the game\'s button and the browser\'s, returns to the menu', async () => {
    await tapKind('BOTON_ATRAS');
    await until('the menu after the Back button', s => s.room === 'room_MENU');
    await frames(15);
    await tapKind('MENU_Select_Player');
    await until('the ship screen again', s => s.room === 'room_SELECT_PLAYER');
    await frames(15);
    const before = await state();
    const url = page.url();
    await page.goBack();
    const s = await until('the menu after the browser\'s back', s => s.room === 'room_MENU');
    assert.equal(page.url(), url, 'the browser\'s back left the page');
    assert.ok(s.frame > before.frame, `the game started over after the browser's back; ${brief(s)}`);
    assert.equal(s.global.shop_vida, before.global.shop_vida, `the purchase is gone; ${brief(s)}`);
    // The page takes the next back too: its own history entry is put back each time.
    const entry = await page.evaluate(() => history.state);
    assert.deepEqual(entry, {zentrix: true}, 'the page did not put its history entry back for the next back');
  });

  step('More games opens its page in a new tab, and the game stays where it was', async () => {
    // The studio's pages are answered here: nothing leaves the machine.
    await context.route(/^https:\/\/zentrix\.example\//, route =>
      route.fulfill({status: 200, contentType: 'text/html', body: '<title>store</title>'}));
    await frames(15);
    const opened = context.waitForEvent('page', {timeout: 5000});
    await tapKind('BOTON_MOREGAMES');
    const tab = await opened;
    await tab.waitForURL(/^https:\/\/zentrix\.example\//, {timeout: 5000});
    assert.match(tab.url(), /^https:\/\/zentrix\.example\/store\/games/, 'the More games page');
    await tab.close();
    await page.bringToFront();
    const s = await state();
    assert.equal(s.room, 'room_MENU', `the game left the menu; ${brief(s)}`);
  });

  step('a hidden page pauses at once and goes on after a tap, which reaches nothing', async () => {
    // The browser hides the tab: as a phone does when the player leaves for another app.
    const visibility = v => page.evaluate(v => {
      Object.defineProperty(document, 'visibilityState', {value: v, configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
    }, v);
    await frames(15);
    await visibility('hidden');
    const hidden = await state();
    assert.equal(hidden.paused, true, `the hidden page did not pause; ${brief(hidden)}`);
    await visibility('visible');
    await frames(30);
    const back = await state();
    assert.equal(back.paused, true, `the game went on by itself; ${brief(back)}`);
    assert.equal(back.game_frame, hidden.game_frame, `the game ran while paused; ${brief(back)}`);
    // A tap on the PAUSED screen goes on; over the Play button it must not start a run.
    const play = first(back, 'MENU_Boton_Play');
    await tap(play.x - back.camera.x, play.y - back.camera.y);
    const s = await until('the game going on after the tap', s => !s.paused);
    await frames(30);
    const after = await state();
    assert.equal(after.room, 'room_MENU', `the tap that ended the pause pressed Play; ${brief(after)}`);
    assert.ok(after.game_frame > s.game_frame, `the game does not run after the pause; ${brief(after)}`);
  });

  step('paused, the page rests: no game frame while hidden or on the PAUSED screen, one when resized, a tap goes on',
       async () => {
    const visibility = v => page.evaluate(v => {
      Object.defineProperty(document, 'visibilityState', {value: v, configurable: true});
      document.dispatchEvent(new Event('visibilitychange'));
    }, v);
    // Held still for this many of the browser's refreshes, the game runs no frame at all.
    const still = async (what, s) => {
      const later = await frames(30);
      assert.equal(later.frame, s.frame, `the page ran game frames ${what}; ${brief(later)}`);
      assert.equal(await page.evaluate(() => window.zentrix.resting()), true, `the page woke ${what}`);
      return later;
    };
    await frames(15);
    await visibility('hidden');
    // Where the browser still offers refreshes to a hidden page, the page asks for none.
    let s = await rested('once hidden');
    assert.equal(s.paused, true, `the hidden page did not pause; ${brief(s)}`);
    await still('while hidden', s);
    const audio = await page.evaluate(() => ZX.audio ? ZX.audio.state : 'none');
    assert.notEqual(audio, 'running', 'the sound runs on while the page is hidden');
    // Shown again: the PAUSED screen is drawn, then the page rests again.
    await visibility('visible');
    s = await until('a frame for the page shown again', x => x.frame > s.frame);
    s = await rested('on the PAUSED screen');
    await shot('paused.png');
    await still('on the PAUSED screen', s);
    // Resized: drawn again, then at rest.
    await page.setViewportSize({width: PHONE.viewport.width - 10, height: PHONE.viewport.height});
    s = await until('a frame for the resized page', x => x.frame > s.frame);
    s = await rested('after the resize');
    await page.setViewportSize(PHONE.viewport);
    s = await until('a frame for the page resized back', x => x.frame > s.frame);
    s = await rested('after the second resize');
    assert.equal(s.paused, true, `a resize ended the pause; ${brief(s)}`);
    // A tap wakes it and goes on, as ever, and reaches nothing.
    await tap(360, 200);
    s = await until('the game going on after the tap', x => !x.paused);
    const going = await frames(30);
    assert.ok(going.game_frame > s.game_frame, `the game does not run after the tap; ${brief(going)}`);
    assert.equal(going.room, 'room_MENU', `the tap that ended the pause reached the game; ${brief(going)}`);
    assert.equal(await page.evaluate(() => window.zentrix.resting()), false, 'the page rests in play');
  });

  step('Play starts the level with the ship', async () => {
    await frames(15);
    await tapKind('MENU_Boton_Play');
    await until('the level with the ship flown in',
                s => s.room === 'room_NIVEL' && first(s, 'PLAYER')?.vars.control === 1);
    // The texts made ahead in the page's spare time are those the screens so far drew: each
    // one the game took, none left over.
    const texts = await page.evaluate(() => window.zentrix.texts());
    assert.ok(texts.aheadListed > 0 && texts.aheadMade > 0, `no text made ahead: ${JSON.stringify(texts)}`);
    assert.deepEqual(texts.aheadWaiting, [], 'texts made ahead that no screen drew (tests/web/texts_ahead.mjs writes the list anew)');
    assert.equal(texts.aheadClaimed, texts.aheadMade, `texts made ahead the game did not take: ${JSON.stringify(texts)}`);
  });

  step('a held finger steers the ship, 100 px above it', async () => {
    const y = 1120;
    const follow = [];  // [finger x, ship x on the screen, ship y] while the finger moves
    const shipAt = s => {
      const p = first(s, 'PLAYER');
      assert.ok(p, `the ship was lost while steering; ${brief(s)}`);
      return {x: p.x - s.camera.x, y: p.y - s.camera.y};
    };
    // Slowly over about a second of the game's frames, then held still: the ship must keep up
    // and settle under it.
    const slide = async (from, to) => {
      const steps = 24;
      for (let i = 1; i <= steps; i++) {
        const gx = from + (to - from) * i / steps;
        await finger.move(gx, y);
        await frames(3);
        const s = await state();
        follow.push([gx, shipAt(s).x, shipAt(s).y]);
      }
    };
    const settled = async gx => {
      await frames(20);
      const s = await state();
      const p = shipAt(s);
      assert.ok(Math.abs(p.x - gx) < 8 && Math.abs(p.y - (y - 100)) < 8,
                `expected the ship at (${gx}, ${y - 100}), 100 px above the finger at (${gx}, ${y}); ` +
                `it is at (${p.x.toFixed(1)}, ${p.y.toFixed(1)}); ${brief(s)}`);
      return p;
    };
    await finger.down(360, y);
    await settled(360);
    await slide(360, 120);
    const left = await settled(120);
    await slide(120, 600);
    const right = await settled(600);
    assert.ok(right.x - left.x > 400, `the ship went from ${left.x} to ${right.x} on the screen`);
    // While moving it trails the finger closely, never running off.
    const worst = follow.reduce((m, [gx, sx]) => Math.max(m, Math.abs(gx - sx)), 0);
    assert.ok(worst < 45, `the ship fell ${worst.toFixed(1)} px behind the moving finger: ` +
              follow.map(([gx, sx]) => `${gx.toFixed(0)}->${sx.toFixed(0)}`).join(' '));
    // The finger stays down: the next steps sweep it.
  });

  // The finger sweeps along the bottom of the screen, keeping the ship alive and firing: one
  // sweep every four seconds of the game's frames, however many a second the machine offers.
  async function sweep(gameFrames) {
    const start = (await state()).frame;
    for (let s = await state(); s.frame < start + gameFrames; s = await state()) {
      await finger.move(360 + 260 * Math.sin(s.frame * 2 * Math.PI / 240), 1150);
      await sleep(30);
    }
  }

  step('the game runs one frame in every refresh it is offered, never two, with little script time', async () => {
    const t0 = await startRefreshRecord(page, cdp);
    await sweep(600);
    const p = await readPacing(page, t0, cdp);
    const s = await state();
    assert.equal(s.room, 'room_NIVEL', `expected the level throughout; ${brief(s)}`);
    assert.ok(first(s, 'PLAYER'), `the ship was lost during the measure; ${brief(s)}`);
    console.log(describePacing(p));
    // How many refreshes the browser offers is the machine's; what the game does with each is
    // the game's.
    assert.ok(p.due >= 30, `expected a few dozen refreshes while 600 game frames ran; ${describePacing(p)}`);
    assert.equal(p.doubled, 0, `the game ran two frames in one refresh; ${describePacing(p)}`);
    assert.ok(p.takenShare >= 95, `expected a game frame in at least 95 % of the refreshes due, got ` +
                                  `${p.takenShare.toFixed(1)} % (missed at ${p.missed.join(', ')} ms); ${describePacing(p)}`);
    // The script's own processor time: the page's clock would also count the time the machine
    // gave to other processes.
    assert.ok(p.cpuFrames >= p.due / 2, `expected the trace to hold the refreshes' callbacks; ${describePacing(p)}`);
    assert.ok(p.cpuP95 < 4, `expected under 4 ms of script a frame at the 95th percentile, got ` +
                            `${p.cpuP95.toFixed(2)} ms; ${describePacing(p)}`);
  }, {gate: false, timeout: 300000});

  step('the level brings a boss fight', async () => {
    // The boss comes after two waves, about 23 s into the run; the finger keeps sweeping.
    const end = (await state()).frame + 45 * 60;
    let s;
    for (;;) {
      s = await state();
      assert.ok(first(s, 'PLAYER'), `the ship was lost before the boss; ${brief(s)}`);
      const boss = first(s, 'BOSS_A');
      if (boss && boss.vars.control === 2 && first(s, 'BOSS_A_Disparo')) break;
      assert.ok(s.frame < end, `expected a boss firing within 45 s more of play; ${brief(s)}`);
      await sweep(15);
    }
    await sweep(40);
    await shot('boss.png');
    await finger.up();
    s = await state();
    assert.ok(first(s, 'BOSS_A'), `the boss went before its picture; ${brief(s)}`);
  }, {timeout: 600000});

  step('a reload starts with the same coins and purchases, kept in the browser\'s storage', async () => {
    // Back to the menu first: nothing there changes the coins while they are compared.
    await page.keyboard.press('Backspace');
    await until('the menu after Backspace', s => s.room === 'room_MENU');
    await frames(10);
    const before = await state();
    const kept = await page.evaluate(() => localStorage.getItem('zentrix/save/data.ini'));
    assert.ok(kept, 'expected the save under zentrix/save/data.ini in localStorage');
    const keptCoins = /global\.monedas\s*=\s*"?([0-9.eE+-]+)/.exec(kept);
    assert.ok(keptCoins && Number(keptCoins[1]) === before.global.monedas,
              `expected the stored save to hold ${before.global.monedas} coins; it holds ${keptCoins && keptCoins[1]}`);

    const compare = (s, how) => {
      // A new hour during the test pays a new reward on the way in: that is no loss.
      const reward = first(s, 'RECOMPENSA_DIARIA');
      const paid = reward ? reward.vars.Monedas_CNT : 0;
      for (const field of ['shop_vida', 'shop_power', 'shop_speed', 'shop_iman', 'player', 'player_desbloqueo'])
        assert.equal(s.global[field], before.global[field], `${how}: ${field} was ${before.global[field]}; ${brief(s)}`);
      assert.equal(s.global.monedas - paid, before.global.monedas,
                   `${how}: expected ${before.global.monedas} coins; ${brief(s)}`);
    };

    await page.reload();
    await waitReady();
    let s = await until('the game started again', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    assert.ok(s.frame < before.frame, `expected a fresh start after the reload; ${brief(s)}`);
    compare(s, 'after the reload');
    // The answer given before the reload holds: no dialog, the advertisements set up at once.
    s = await until('the advertisements set up after the reload', s => opsOf(s).includes('create_banner'));
    assert.ok(!opsOf(s).includes('show_form') && !opsOf(s).includes('load_form'),
              `the consent dialog came back after an answer; calls: ${opsOf(s)}`);

    // The page's ?ads= setting: consent already given, no dialog, and the same save again.
    await page.goto(base + '?ads=consent=obtained');
    await waitReady();
    s = await until('the advertisements set up without a dialog', s => opsOf(s).includes('create_banner'));
    assert.ok(!opsOf(s).includes('show_form') && !opsOf(s).includes('load_form'),
              `?ads=consent=obtained still brought the dialog; calls: ${opsOf(s)}`);
    compare(s, 'after starting with ?ads=consent=obtained');
  });

  test('no console error and no page error the whole way', () => {
    assert.deepEqual(problems, [], `the page reported:\n${problems.join('\n')}`);
  });
});
