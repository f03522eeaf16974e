// Headless Chromium as a phone: a 390 x 844 screen at three device pixels a point, touch only.
// Shared by the browser test and `./dev web-bench`.
//
// ZENTRIX_CHROMIUM names the browser (default: chromium on PATH).
import fs from 'node:fs';
import path from 'node:path';
import {chromium} from 'playwright-core';

export function findChromium() {
  if (process.env.ZENTRIX_CHROMIUM) return process.env.ZENTRIX_CHROMIUM;
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, 'chromium');
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return '/usr/bin/chromium';
}

// A slow phone network, as Chromium emulates it (Network.emulateNetworkConditions): 1.6 Mbit/s
// down, 750 kbit/s up, 150 ms round trip.
export const SLOW_NETWORK = {offline: false, latency: 150, downloadThroughput: 1.6e6 / 8, uploadThroughput: 750e3 / 8};

export const PHONE = {viewport: {width: 390, height: 844}, deviceScaleFactor: 3, isMobile: true, hasTouch: true};

// Nothing of the browser's own reaches out to the network; WebGL is drawn in software.
const ARGS = ['--disable-background-networking', '--disable-component-update', '--disable-sync',
              '--no-first-run', '--disable-quic', '--use-angle=swiftshader', '--enable-unsafe-swiftshader'];

export function launchBrowser() {
  return chromium.launch({executablePath: findChromium(), args: ARGS});
}

// The same browser with a profile kept in a folder, as a player's is (a browser context of
// launchBrowser is a private window: nothing can be installed from one), with these context
// options (PHONE, for one).
export function launchProfile(dir, options) {
  return chromium.launchPersistentContext(dir, {...options, executablePath: findChromium(), args: ARGS});
}

// The game's screen, 720 x 1280, wherever the page shows it.
export const SCREEN_W = 720, SCREEN_H = 1280;

// A finger's tap at a point of the game's screen (game pixels), on the canvas as the page lays it out.
export async function tapGame(page, gx, gy) {
  const b = await page.evaluate(() => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return {left: r.left, top: r.top, width: r.width, height: r.height};
  });
  await page.touchscreen.tap(b.left + gx * b.width / SCREEN_W, b.top + gy * b.height / SCREEN_H);
}
