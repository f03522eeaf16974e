// Writes src/platform/web/texts_ahead.js: the texts the game's first screens show as they come
// up, which the page then makes ahead in its spare time. It plays the built page (with
// ?record-texts) in headless Chromium as a phone, as a new player does: the hourly reward and
// the consent dialog, the menu, the ship screen, Back, the level; the texts made in a frame
// that makes three or more (a screen coming up) are kept, in order, save clocks, and counts
// past the first screen (a time of day, the coins: another text the next time): those of the first screen's frame apart, which the page
// makes while it still loads, the others in its idle time. Run it again when a screen's texts change:
//
//   node texts_ahead.mjs
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree).
import fs from 'node:fs';
import path from 'node:path';
import {fileURLToPath} from 'node:url';
import {PHONE, launchBrowser} from './phone.mjs';
import {serve} from './serve.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));
const out = path.join(here, '..', '..', 'src', 'platform', 'web', 'texts_ahead.js');

// The texts kept of a record ([font file, size, alignment, text, frame]): those of frames that
// make `least` or more, each once, in the order first made; {first: those of the first frame
// that makes any, ahead: the others}.
export function screenTexts(recorded, least = 3) {
  const perFrame = new Map();
  for (const r of recorded) perFrame.set(r[4], (perFrame.get(r[4]) || 0) + 1);
  const firstFrame = Math.min(...recorded.map(r => r[4]));
  const seen = new Set(), first = [], ahead = [];
  for (const r of recorded) {
    if (perFrame.get(r[4]) < least || /\d:\d\d/.test(r[3])) continue;
    if (r[4] !== firstFrame && /^[+x]?\d+$/.test(r[3])) continue;
    const key = JSON.stringify(r.slice(0, 4));
    if (seen.has(key)) continue;
    seen.add(key);
    (r[4] === firstFrame ? first : ahead).push(r.slice(0, 4));
  }
  return {first, ahead};
}

// Plays the first screens in `page` (from `base`), as the browser test does.
export async function playFirstScreens(page, base, query = '') {
  const state = () => page.evaluate(() => window.zentrix.state());
  const until = async (what, ok) => {
    const end = Date.now() + 120000;
    for (;;) {
      const s = await page.evaluate(() => window.zentrix && window.zentrix.ready ? window.zentrix.state() : null);
      if (s && ok(s)) return s;
      if (Date.now() > end) throw new Error(`gave up waiting for ${what}`);
      await new Promise(r => setTimeout(r, 50));
    }
  };
  const frames = async n => { const f = (await state()).frame; await until(`${n} frames`, s => s.frame >= f + n); };
  const tap = async (gx, gy) => {
    const b = await page.evaluate(() => {
      const r = document.getElementById('screen').getBoundingClientRect();
      return {left: r.left, top: r.top, width: r.width, height: r.height};
    });
    await page.touchscreen.tap(b.left + gx * b.width / 720, b.top + gy * b.height / 1280);
  };
  const tapKind = async kind => {
    const s = await until(kind, s => s.entities.some(e => e.kind === kind));
    const e = s.entities.find(e => e.kind === kind);
    await tap(e.x - s.camera.x, e.y - s.camera.y);
  };
  await page.goto(base + query);
  await until('the reward counted out', s => s.entities.find(e => e.kind === 'RECOMPENSA_DIARIA')?.vars.control === 1);
  await until('the consent dialog', s => (s.ads?.calls || []).some(c => c.op === 'show_form'));
  await frames(5);
  await tap(500, 840);  // ACCEPT
  await frames(20);
  await tap(360, 640);
  await until('the menu', s => s.room === 'room_MENU');
  await frames(20);
  await tapKind('MENU_Select_Player');
  await until('the ship screen', s => s.room === 'room_SELECT_PLAYER');
  await frames(20);
  await tapKind('BOTON_ATRAS');
  await until('the menu again', s => s.room === 'room_MENU');
  await frames(20);
  await tapKind('MENU_Boton_Play');
  await until('the level with the ship flown in',
              s => s.room === 'room_NIVEL' && s.entities.find(e => e.kind === 'PLAYER')?.vars.control === 1);
  await frames(20);
}

if (process.argv[1] === fileURLToPath(import.meta.url)) {
  const server = await serve(buildDir);
  const browser = await launchBrowser();
  try {
    const page = await (await browser.newContext(PHONE)).newPage();
    await playFirstScreens(page, `http://127.0.0.1:${server.address().port}/`, '?record-texts');
    const recorded = await page.evaluate(() => window.zentrix.texts().recorded);
    const {first, ahead} = screenTexts(recorded);
    const head = fs.readFileSync(out, 'utf8').split('\n').filter(l => l.startsWith('//')).join('\n');
    const list = texts => `[\n${texts.map(k => '  ' + JSON.stringify(k)).join(',\n')}\n]`;
    fs.writeFileSync(out, `${head}\nwindow.ZENTRIX_TEXTS_FIRST = ${list(first)};\nwindow.ZENTRIX_TEXTS_AHEAD = ${list(ahead)};\n`);
    console.log(`${first.length} + ${ahead.length} texts of ${recorded.length} made written to ${out}`);
  } finally {
    await browser.close();
    await new Promise(resolve => server.close(resolve));
  }
}
