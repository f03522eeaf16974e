// The page's record of its session (window.zentrix.record()) played by the native game: in
// headless Chromium as a phone, a first visit answers the consent dialog, collects the hourly
// reward and flies the ship in a run; then the page is reloaded, so the next session starts
// from the save the browser kept, and flies a run again. After each session the page's record
// is written to a file and `zentrix --replay FILE` must play it as the page played it.
//
//   cd tests/web && node --test record.test.mjs
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree),
// ZENTRIX_BINARY the native game (default: build/zentrix at the top of the tree), ZENTRIX_CHROMIUM
// the browser.
import {after, before, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawnSync} from 'node:child_process';
import fs from 'node:fs';
import os from 'node:os';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {serve} from './serve.mjs';
import {PHONE, SCREEN_H, SCREEN_W, launchBrowser, tapGame} from './phone.mjs';
import {first, opsOf, sleep} from './state.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));
const nativeGame = path.resolve(process.env.ZENTRIX_BINARY || path.join(here, '..', '..', 'build', 'zentrix'));

const ACCEPT = {x: 500, y: 840};  // the consent dialog's Accept

function brief(s) {
  if (!s) return 'no game state at all';
  const g = s.global || {};
  return `room ${s.room}, page frame ${s.frame}, game frame ${s.game_frame}, coins ${g.monedas}, ` +
         `health ${g.health}, calls ${opsOf(s).join(' ')}`;
}

// The setup lines of a record, by their first word (`file data.ini` by the file's name).
function setupOf(record) {
  const lines = {};
  for (const line of record.split('\n')) {
    const m = /^(seed|clock|room|ads|player|file) (.*)$/.exec(line);
    if (!m) continue;
    if (m[1] === 'file') {
      const [name, ...text] = m[2].split(' ');
      lines[name] = text.join(' ');
    } else {
      lines[m[1]] = m[2];
    }
  }
  return lines;
}

describe('the page\'s record of its session, played by the native game', () => {
  let server, browser, base, work;

  before(async () => {
    assert.ok(fs.existsSync(path.join(buildDir, 'index.html')), `no page in ${buildDir}: run ./dev web-build first`);
    assert.ok(fs.existsSync(nativeGame), `no native game at ${nativeGame}: build it first (./dev test)`);
    work = fs.mkdtempSync(path.join(os.tmpdir(), 'zentrix-page-record-'));
    server = await serve(buildDir);
    base = `http://127.0.0.1:${server.address().port}/`;
    browser = await launchBrowser();
  });

  after(async () => {
    if (browser) await browser.close();
    if (server) await new Promise(resolve => server.close(resolve));
    if (work) fs.rmSync(work, {recursive: true, force: true});
  });

  test('a first visit and the one after it replay natively, each from the save it found', {timeout: 600000}, async () => {
    const context = await browser.newContext(PHONE);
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
    async function started() {
      await page.waitForFunction(() => window.zentrix && window.zentrix.ready === true, null, {timeout: 60000});
      await until('the game started', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
    }
    async function tapKind(kind) {
      const s = await until(`a ${kind} on the screen`, s => first(s, kind));
      const e = first(s, kind);
      await tapGame(page, e.x - s.camera.x, e.y - s.camera.y);
    }
    // From the menu into a run, then a finger held and swept left and right over some frames.
    async function fly() {
      await until('the menu', s => s.room === 'room_MENU');
      await frames(20);
      await tapKind('MENU_Boton_Play');
      await until('the ship flown in', s => s.room === 'room_NIVEL' && first(s, 'PLAYER')?.vars.control === 1);
      const box = await page.evaluate(() => {
        const r = document.getElementById('screen').getBoundingClientRect();
        return {left: r.left, top: r.top, width: r.width, height: r.height};
      });
      const at = (gx, gy) => ({x: box.left + gx * box.width / SCREEN_W, y: box.top + gy * box.height / SCREEN_H});
      const cdp = await context.newCDPSession(page);
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchStart', touchPoints: [{...at(360, 1000), id: 1}]});
      for (let i = 0; i < 24; i++) {
        const gx = 360 + 250 * Math.sin(i / 3);
        await cdp.send('Input.dispatchTouchEvent', {type: 'touchMove', touchPoints: [{...at(gx, 1000 - 8 * i), id: 1}]});
        await frames(5);
      }
      await cdp.send('Input.dispatchTouchEvent', {type: 'touchEnd', touchPoints: []});
      await frames(30);
    }
    // The page's record now, written to a file and played natively: it must pass.
    async function replayed(name) {
      const s = await state();
      const record = await page.evaluate(() => window.zentrix.record());
      assert.equal(typeof record, 'string', 'window.zentrix.record() gave no text');
      const file = path.join(work, name);
      fs.writeFileSync(file, record);
      const end = /\nend (\d+) (stopped|ended)\n$/.exec(record);
      assert.ok(end, `the record has no end line: ...${record.slice(-200)}`);
      assert.ok(Number(end[1]) >= s.frame, `the record ends at frame ${end[1]}, the page had played ${s.frame}`);
      assert.ok(record.includes(' state ') && / state [0-9a-f]{16} room_NIVEL /.test(record),
                'the record holds no digest of the run');
      const run = spawnSync(nativeGame, ['--replay', file], {encoding: 'utf8', timeout: 300000});
      assert.equal(run.status, 0, `zentrix --replay ${file} (exit ${run.status}): ${run.stderr}${run.stdout}`);
      return record;
    }

    // A first visit: nothing saved yet.
    await page.goto(base + '?ads=consent=required');
    await started();
    await until('the consent dialog shown', s => opsOf(s).includes('show_form'));
    await frames(10);
    await tapGame(page, ACCEPT.x, ACCEPT.y);
    await until('the dialog answered', s => opsOf(s).includes('create_banner'));
    await until('the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
    await tapGame(page, 360, 640);
    await fly();
    const firstRecord = await replayed('first.replay');
    assert.equal(setupOf(firstRecord)['data.ini'], 'absent', 'a first visit found a save');

    // Reloaded: the session starts from what the browser kept, coins and consent.
    await page.reload();
    await started();
    const s = await state();
    if (s.room === 'room_RECOMPENSA_DIARIA') {
      await until('the reward counted out', s => first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
      await tapGame(page, 360, 640);
    }
    await fly();
    const secondRecord = await replayed('second.replay');
    const setup = setupOf(secondRecord);
    assert.ok(setup['data.ini'] && setup['data.ini'] !== 'absent', 'the second session\'s record holds no data.ini');
    assert.ok(setup['settings.ini'] && setup['settings.ini'] !== 'absent',
              'the second session\'s record holds no settings.ini');
    await context.close();
    assert.deepEqual(problems, [], `the page reported:\n${problems.join('\n')}`);
  });
});
