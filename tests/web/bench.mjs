// The browser build's figures, printed and never judged: `./dev web-bench` (after
// `./dev web-build`), or `node bench.mjs` here. It serves the build on this machine, opens it in
// headless Chromium as a phone with the autoplay bot at the controls, and once the bot is in
// the level reads SECONDS (10) of frame pacing: the share of frame intervals within 1 ms of
// 1/60 s, the longest, the script time a frame, and how many refreshes a second the browser
// offered, which on a small or busy machine is what limits the first figure.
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
import {PHONE, launchBrowser} from './phone.mjs';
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
  } catch {
    throw new Error(`gave up waiting for ${what} after ${timeoutMs / 1000} s`);
  }
}

const server = await serve(buildDir);
const browser = await launchBrowser();
try {
  const base = `http://127.0.0.1:${server.address().port}/`;
  const context = await browser.newContext(PHONE);
  const page = await context.newPage();
  const cdp = await context.newCDPSession(page);
  console.log(`web-bench: ${os.availableParallelism()} processors to use, ${await browser.version()}, ` +
              `a ${PHONE.viewport.width} x ${PHONE.viewport.height} phone at ${PHONE.deviceScaleFactor}x`);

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
