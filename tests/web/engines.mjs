// Plays the browser build in the other engines players have: WebKit (as on an iPhone) and Gecko
// (Firefox), each as a phone of 390 x 844 CSS px at three device pixels a point, through the same
// steps: the page loads, the hourly reward, a tap on to the menu, PLAY, the ship flying in, the
// pause button, MUSIC minus, RESUME's count and play going on. One line per step per engine, a
// screenshot of each step in tests/web/shots/engines/ENGINE-STEP.png, and a non-zero exit when a
// step fails in an engine that could run (an engine that cannot start here is told and skipped).
// A developer's check, not CI's.
//
//   ./dev web-engines [--engine NAME]...   (builds the page, installs what this needs)
//   node tests/web/engines.mjs [--engine NAME]...
//
// NAME: webkit and gecko (the default, both), chromium (headless, as the browser tests play it:
// the steps' reference) or gecko-headless (Gecko's headless mode, which has no WebGL on Linux:
// the page's own note that the game could not start).
//
// WebKit: Debian's WebKitWebDriver (webkit2gtk-driver), a W3C WebDriver server, spoken to with
// plain HTTP, runs WebKitGTK's MiniBrowser in a virtual display (xvfb-run). GDK_SCALE=3 gives the
// page three device pixels a point, and a user style sheet of the browser's toolkit shrinks its
// tool bar so that the window can be a phone's width. Taps go as touch actions; the driver hands
// them to the page as a mouse (each step's line tells what the canvas saw).
// Gecko: Debian's firefox-esr over WebDriver BiDi with puppeteer-core (tests/web/engines/, its own
// packages), in a virtual display too, with a phone's viewport and touch.
// Where Debian's pulseaudio is installed each engine gets a sound server of the run's own with a
// null sink: Web Audio runs, nothing is heard.
//
// ZENTRIX_WEB_BUILD names the built page's folder (default: build-web at the top of the tree),
// ZENTRIX_WEB_SHOTS where the screenshots go (tests/web/shots/, in engines/ under it),
// ZENTRIX_WEBKIT_DRIVER and ZENTRIX_MINIBROWSER the WebKit driver and browser, ZENTRIX_FIREFOX
// and ZENTRIX_CHROMIUM the other two browsers.
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import {createRequire} from 'node:module';
import {fileURLToPath, pathToFileURL} from 'node:url';
import {serve} from './serve.mjs';
import {first, sleep} from './state.mjs';

const here = path.dirname(fileURLToPath(import.meta.url));
const buildDir = path.resolve(process.env.ZENTRIX_WEB_BUILD || path.join(here, '..', '..', 'build-web'));
const shotsDir = path.join(path.resolve(process.env.ZENTRIX_WEB_SHOTS || path.join(here, 'shots')), 'engines');

const PHONE = {width: 390, height: 844, scale: 3};
const SCREEN_W = 720, SCREEN_H = 1280;  // the game's screen, in game pixels
// Points of the game's screen (game pixels) that the steps tap.
const ON = {x: 360, y: 640}, PAUSE = {x: 656, y: 64}, MUSIC_DOWN = {x: 378, y: 520}, RESUME = {x: 360, y: 355};

// What the page is asked, as functions run in it (their source is sent, so they use nothing of
// this file). Each answers plain JSON.
const PAGE = {
  ready: () => !!(window.zentrix && window.zentrix.ready === true),
  text: () => (document.body ? document.body.innerText : '').replace(/\s+/g, ' ').trim().slice(0, 200),
  state: () => JSON.stringify(window.zentrix.state()),
  channels: () => JSON.stringify(window.zentrix.channels()),
  screen: () => {
    const r = document.getElementById('screen').getBoundingClientRect();
    return JSON.stringify({left: r.left, top: r.top, width: r.width, height: r.height});
  },
  // The page's size, the pointers its canvas saw and the errors it reported since `watch`.
  about: () => JSON.stringify({
    inner: [innerWidth, innerHeight], dpr: devicePixelRatio, touchPoints: navigator.maxTouchPoints || 0,
    coarse: !!(window.matchMedia && matchMedia('(pointer: coarse)').matches),
    webAudio: typeof (window.AudioContext || window.webkitAudioContext) === 'function',
    audioState: window.ZX && window.ZX.audio ? window.ZX.audio.state : null,
    pointers: window.__zxPointers || [], errors: window.__zxErrors || [],
  }),
  watch: () => {
    if (window.__zxPointers) return true;
    const pointers = window.__zxPointers = [], errors = window.__zxErrors = [];
    const c = document.getElementById('screen');
    c.addEventListener('pointerdown', e => pointers.push(e.pointerType), true);
    window.addEventListener('error', e => errors.push(`page error: ${e.message}`));
    window.addEventListener('unhandledrejection', e => errors.push(`unhandled rejection: ${e.reason}`));
    const error = console.error.bind(console);
    console.error = (...args) => { errors.push(`console error: ${args.join(' ')}`); error(...args); };
    return true;
  },
};

// ---------------------------------------------------------------------------------------------
// What the engines run in: programs on PATH, a free port, a virtual display, a sound server.

function findOnPath(name) {
  for (const dir of (process.env.PATH || '').split(path.delimiter)) {
    const candidate = path.join(dir, name);
    try {
      fs.accessSync(candidate, fs.constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

// The programs this run started, ended with it however it ends (a crash, Ctrl-C, a closed pipe),
// each by its own id, and the folders it made removed. (A virtual display's holder ends by itself when its input closes with this
// process, and xvfb-run then ends the display.)
const started = new Set(), folders = new Set();
function track(child) {
  started.add(child);
  child.once('exit', () => started.delete(child));
  return child;
}
process.once('exit', () => {
  for (const child of started) {
    try {
      child.kill('SIGKILL');
    } catch {}
  }
  for (const dir of folders) fs.rmSync(dir, {recursive: true, force: true});
});
for (const signal of ['SIGINT', 'SIGTERM']) process.once(signal, () => process.exit(130));

function freePort() {
  return new Promise((resolve, reject) => {
    const s = net.createServer();
    s.once('error', reject);
    s.listen(0, '127.0.0.1', () => {
      const {port} = s.address();
      s.close(() => resolve(port));
    });
  });
}

// A virtual display (xvfb-run, with its own X authority) of w x h device pixels until `stop`:
// its DISPLAY and XAUTHORITY for the browser's environment.
async function virtualDisplay(w, h) {
  const xvfbRun = findOnPath('xvfb-run');
  if (!xvfbRun) throw new CannotRun('no xvfb-run (Debian: xvfb, xauth)');
  // The holder prints where the display is and lives until its input closes, when xvfb-run ends
  // the display and removes its authority file.
  const holder = spawn(xvfbRun, ['-a', '-s', `-screen 0 ${w}x${h}x24`,
                                 'sh', '-c', 'echo "$DISPLAY $XAUTHORITY"; exec cat >/dev/null'],
                       {stdio: ['pipe', 'pipe', 'pipe'], detached: true});
  let out = '', err = '';
  holder.stderr.on('data', d => { err += d; });
  holder.stdin.on('error', () => {});  // gone already: nothing to close
  const ended = new Promise(resolve => {
    holder.once('exit', resolve);
    holder.once('error', e => { err += e.message; resolve(); });
  });
  const stop = async () => {
    holder.stdin.end();
    const t = setTimeout(() => { try { process.kill(-holder.pid, 'SIGKILL'); } catch {} }, 10000);
    await ended;
    clearTimeout(t);
  };
  let timer;
  const line = await new Promise(resolve => {
    holder.stdout.on('data', d => {
      out += d;
      if (out.includes('\n')) resolve(out.split('\n')[0]);
    });
    for (const event of ['exit', 'error']) holder.once(event, () => resolve(null));
    timer = setTimeout(() => resolve(null), 30000);
  });
  clearTimeout(timer);
  const [display, authority] = (line || '').trim().split(' ');
  if (!display) {
    await stop();
    throw new CannotRun(`no virtual display: ${err.trim().split('\n').slice(-2).join(' | ')}`);
  }
  return {env: {DISPLAY: display, XAUTHORITY: authority}, stop};
}

// A sound server of this run's own (PulseAudio with one null sink, nothing heard), where Debian's
// pulseaudio is installed: a machine without a sound card then still runs the page's Web Audio
// (Gecko's needs a server to run at all), and a desktop's speakers stay quiet. Its PULSE_SERVER
// for the browser's environment, or nothing.
async function soundServer(tmp) {
  const bin = findOnPath('pulseaudio');
  if (!bin) return {env: {}, stop: async () => {}};
  const home = path.join(tmp, 'pulse');
  fs.mkdirSync(path.join(home, 'run'), {recursive: true, mode: 0o700});
  const socket = path.join(home, 'run', 'native');
  const server = track(spawn(bin, ['-n', '--daemonize=no', '--exit-idle-time=-1', '--use-pid-file=no', '--log-target=stderr',
                             '-L', 'module-null-sink sink_name=phone',
                             '-L', `module-native-protocol-unix socket=${socket} auth-anonymous=1`],
                       {env: {...process.env, HOME: home, XDG_RUNTIME_DIR: path.join(home, 'run'),
                              XDG_CONFIG_HOME: path.join(home, 'config')},
                        stdio: ['ignore', 'ignore', 'ignore']}));
  let exited = false;
  const ended = new Promise(resolve => {
    for (const event of ['exit', 'error']) server.once(event, () => { exited = true; resolve(); });
  });
  const stop = async () => {
    if (exited) return;
    server.kill('SIGTERM');
    await Promise.race([ended, sleep(5000)]);
    if (!exited) server.kill('SIGKILL');
  };
  for (const end = Date.now() + 10000; !fs.existsSync(socket) && !exited && Date.now() < end;) await sleep(50);
  if (!fs.existsSync(socket)) {
    await stop();
    return {env: {}, stop: async () => {}};
  }
  return {env: {PULSE_SERVER: `unix:${socket}`}, stop};
}

// ---------------------------------------------------------------------------------------------
// WebKit, over plain WebDriver HTTP.

// A W3C WebDriver session's commands: `call(method, '/url', body)` on /session/ID.
class WebDriverSession {
  constructor(base) { this.base = base; this.id = null; }

  async raw(method, url, body) {
    const r = await fetch(this.base + url, {
      method, headers: {'content-type': 'application/json; charset=utf-8'},
      body: body === undefined ? undefined : JSON.stringify(body),
      signal: AbortSignal.timeout(120000),
    });
    const text = await r.text();
    let value;
    try {
      value = JSON.parse(text).value;
    } catch {
      throw new Error(`${method} ${url}: HTTP ${r.status} ${text.slice(0, 200)}`);
    }
    if (!r.ok || (value && value.error)) {
      const e = new Error(`${method} ${url}: ${value && value.error}: ${value && value.message}`);
      e.code = value && value.error;
      throw e;
    }
    return value;
  }

  call(method, url, body) { return this.raw(method, `/session/${this.id}${url}`, body); }
}

const MINIBROWSER_DIRS = ['/usr/lib/x86_64-linux-gnu', '/usr/lib/aarch64-linux-gnu', '/usr/lib'];

function findMiniBrowser() {
  if (process.env.ZENTRIX_MINIBROWSER) return process.env.ZENTRIX_MINIBROWSER;
  for (const dir of MINIBROWSER_DIRS) {
    for (const api of ['webkit2gtk-4.1', 'webkit2gtk-4.0', 'webkitgtk-6.0']) {
      const candidate = path.join(dir, api, 'MiniBrowser');
      if (fs.existsSync(candidate)) return candidate;
    }
  }
  return null;
}

async function startWebKit(tmp) {
  const driverBin = process.env.ZENTRIX_WEBKIT_DRIVER || findOnPath('WebKitWebDriver');
  if (!driverBin) throw new CannotRun('no WebKitWebDriver (Debian: webkit2gtk-driver)');
  const browserBin = findMiniBrowser();
  if (!browserBin) throw new CannotRun('no MiniBrowser of WebKitGTK (Debian: libwebkit2gtk-4.1-0)');

  // The toolkit's user style sheet, read from XDG_CONFIG_HOME: the tool bar shrunk to almost
  // nothing, so the window may be narrower than a phone and nearly all of it is the page.
  const config = path.join(tmp, 'config');
  fs.mkdirSync(path.join(config, 'gtk-3.0'), {recursive: true});
  fs.writeFileSync(path.join(config, 'gtk-3.0', 'gtk.css'),
                   '* { min-width: 0; min-height: 0; padding: 0; margin: 0; border-width: 0; font-size: 1px; ' +
                   '-gtk-icon-transform: scale(0.1); }\n');
  // The virtual screen holds the window at three device pixels a point.
  const screen = await virtualDisplay(PHONE.width * PHONE.scale + 200, PHONE.height * PHONE.scale + 300);
  const sound = await soundServer(tmp);
  const port = await freePort();
  const logFile = path.join(tmp, 'webkit.log');
  const log = fs.openSync(logFile, 'w');
  const env = {...process.env, ...screen.env, ...sound.env, GDK_SCALE: String(PHONE.scale), GDK_DPI_SCALE: '1',
               XDG_CONFIG_HOME: config, XDG_DATA_HOME: path.join(tmp, 'data'), XDG_CACHE_HOME: path.join(tmp, 'cache')};
  const driver = track(spawn(driverBin, [`--port=${port}`, '--host=127.0.0.1'], {env, stdio: ['ignore', log, log]}));
  fs.closeSync(log);
  let exited = null;
  const ended = new Promise(resolve => {
    driver.once('exit', code => { exited = code; resolve(); });
    driver.once('error', e => { exited = e.code || e.message; resolve(); });
  });
  const stop = async () => {
    if (exited === null) {
      driver.kill('SIGTERM');
      await Promise.race([ended, sleep(10000)]);
      if (exited === null) driver.kill('SIGKILL');
    }
    await sound.stop();
    await screen.stop();
  };
  const wd = new WebDriverSession(`http://127.0.0.1:${port}`);
  try {
    for (const end = Date.now() + 30000; ;) {
      if (exited !== null) throw new CannotRun(`WebKitWebDriver ended (${exited}): ${tail(logFile)}`);
      try {
        await wd.raw('GET', '/status');
        break;
      } catch {}
      if (Date.now() > end) throw new CannotRun('WebKitWebDriver did not answer within 30 s');
      await sleep(100);
    }
    let session;
    try {
      session = await wd.raw('POST', '/session', {capabilities: {alwaysMatch: {
        'webkitgtk:browserOptions': {binary: browserBin, args: ['--automation']},
      }}});
    } catch (e) {
      throw new CannotRun(`no WebKit session: ${e.message}; ${tail(logFile)}`);
    }
    wd.id = session.sessionId;
    const version = `${session.capabilities.browserName} ${session.capabilities.browserVersion}`;
    const evaluate = async (fn, ...args) =>
      wd.call('POST', '/execute/sync', {script: `return (${fn}).apply(null, arguments);`, args});

    // The window sized so that the page's own size is the phone's: what is left around the page
    // (the tool bar) is measured and added.
    await wd.call('POST', '/window/rect', {width: PHONE.width, height: PHONE.height});
    const [w, h] = await evaluate(() => [innerWidth, innerHeight]);
    await wd.call('POST', '/window/rect', {width: PHONE.width * 2 - w, height: PHONE.height * 2 - h});

    let touch = true;
    async function pointerTap(x, y, pointerType) {
      await wd.call('POST', '/actions', {actions: [{
        type: 'pointer', id: pointerType === 'touch' ? 'finger' : 'mouse', parameters: {pointerType},
        actions: [{type: 'pointerMove', duration: 0, origin: 'viewport', x: Math.round(x), y: Math.round(y)},
                  {type: 'pointerDown', button: 0}, {type: 'pause', duration: 50}, {type: 'pointerUp', button: 0}],
      }]});
      await wd.call('DELETE', '/actions');
    }
    return {
      version,
      get sends() { return touch ? 'touch actions' : 'mouse clicks (the driver refused touch)'; },
      goto: url => wd.call('POST', '/url', {url}),
      evaluate,
      async tap(x, y) {
        if (touch) {
          try {
            await pointerTap(x, y, 'touch');
            return;
          } catch (e) {
            if (e.code !== 'unsupported operation' && e.code !== 'invalid argument') throw e;
            touch = false;
          }
        }
        await pointerTap(x, y, 'mouse');
      },
      async screenshot(file) {
        fs.writeFileSync(file, Buffer.from(await wd.call('GET', '/screenshot'), 'base64'));
      },
      async close() {
        try {
          await wd.call('DELETE', '');
        } catch {}
        await stop();
      },
    };
  } catch (e) {
    await stop();
    throw e;
  }
}

// ---------------------------------------------------------------------------------------------
// Gecko, over WebDriver BiDi with puppeteer-core.

function findFirefox() {
  if (process.env.ZENTRIX_FIREFOX) return process.env.ZENTRIX_FIREFOX;
  return findOnPath('firefox-esr') || findOnPath('firefox');
}

async function loadPuppeteer() {
  // puppeteer-core lives in tests/web/engines/ (its own packages: the browser tests need none of them).
  const require = createRequire(path.join(here, 'engines', 'package.json'));
  let entry;
  try {
    entry = require.resolve('puppeteer-core');
  } catch {
    throw new CannotRun('no puppeteer-core: cd tests/web/engines && npm ci');
  }
  const mod = await import(pathToFileURL(entry).href);
  return mod.default || mod;
}

// Gecko's headless mode draws no WebGL on Linux (the game says "this browser cannot draw with
// WebGL" and starts nothing), so Firefox runs in a virtual display unless `headless` is asked for.
async function startGecko(tmp, {headless = false} = {}) {
  const firefox = findFirefox();
  if (!firefox) throw new CannotRun('no Firefox (Debian: firefox-esr)');
  const puppeteer = await loadPuppeteer();
  const screen = headless ? null : await virtualDisplay(1280, 1024);
  const sound = await soundServer(tmp);
  const stop = async () => {
    await sound.stop();
    if (screen) await screen.stop();
  };
  let browser;
  try {
    browser = await puppeteer.launch({
      browser: 'firefox', executablePath: firefox, headless, protocol: 'webDriverBiDi',
      userDataDir: path.join(tmp, 'profile'), timeout: 60000,
      env: {...process.env, ...(screen ? screen.env : {}), ...sound.env},
    });
  } catch (e) {
    await stop();
    throw new CannotRun(`Firefox did not start: ${e.message.split('\n')[0]}`);
  }
  return phonePage(browser, headless ? ' (headless)' : ' (in a virtual display)', async () => {
    await browser.close().catch(() => {});
    await stop();
  });
}

// Chromium, headless, as the browser tests play it (Debian's chromium, WebGL in software): the
// steps' reference, played only when asked for.
async function startChromium(tmp) {
  const chromium = process.env.ZENTRIX_CHROMIUM || findOnPath('chromium');
  if (!chromium) throw new CannotRun('no Chromium (Debian: chromium)');
  const puppeteer = await loadPuppeteer();
  let browser;
  try {
    browser = await puppeteer.launch({
      executablePath: chromium, headless: true, userDataDir: path.join(tmp, 'profile'), timeout: 60000,
      args: ['--disable-background-networking', '--disable-component-update', '--disable-sync', '--no-first-run',
             '--disable-quic', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
             // Chromium's sandbox refuses to start as root (as the browser tests run it, there is none).
             ...(process.getuid && process.getuid() === 0 ? ['--no-sandbox'] : [])],
    });
  } catch (e) {
    throw new CannotRun(`Chromium did not start: ${e.message.split('\n')[0]}`);
  }
  return phonePage(browser, ' (headless)', () => browser.close().catch(() => {}));
}

// A page of a puppeteer browser as a phone, with touch.
async function phonePage(browser, how, stop) {
  try {
    const page = await browser.newPage();
    await page.setViewport({width: PHONE.width, height: PHONE.height, deviceScaleFactor: PHONE.scale,
                            isMobile: true, hasTouch: true});
    const errors = [];
    page.on('pageerror', e => errors.push(`page error: ${e.message}`));
    page.on('console', m => { if (m.type() === 'error') errors.push(`console error: ${m.text()}`); });
    return {
      version: (await browser.version()) + how,
      sends: 'touch',
      errors,
      goto: url => page.goto(url, {timeout: 60000}),
      evaluate: (fn, ...args) => page.evaluate(fn, ...args),
      tap: (x, y) => page.touchscreen.tap(x, y),
      screenshot: file => page.screenshot({path: file}),
      close: stop,
    };
  } catch (e) {
    await stop();
    throw e;
  }
}

// ---------------------------------------------------------------------------------------------
// The steps.

class CannotRun extends Error {}

class StepFailed extends Error {}

function tail(file) {
  try {
    return fs.readFileSync(file, 'utf8').trim().split('\n').slice(-3).join(' | ');
  } catch {
    return '';
  }
}

function brief(s) {
  if (!s) return 'no game state';
  return `room ${s.room}, frame ${s.frame}, paused ${s.paused}, pause_menu ${JSON.stringify(s.pause_menu)}`;
}

const ENGINES = {webkit: startWebKit, gecko: startGecko, 'gecko-headless': tmp => startGecko(tmp, {headless: true}),
                 chromium: startChromium};
const DEFAULT_ENGINES = ['webkit', 'gecko'];
const STEPS = ['load', 'reward', 'menu', 'play', 'ship', 'pause', 'music', 'resume'];

// Plays the steps in one engine; its lines are printed as they come. Whether it could run and
// whether every step passed.
async function play(name, base) {
  const say = (step, result, detail) => console.log(`${name.padEnd(14)} ${step.padEnd(7)} ${result.padEnd(4)} ${detail}`);
  const tmp = fs.mkdtempSync(path.join(os.tmpdir(), `zentrix-${name}-`));
  folders.add(tmp);
  let engine;
  try {
    engine = await ENGINES[name](tmp);
  } catch (e) {
    if (!(e instanceof CannotRun)) throw e;
    say('-', 'SKIP', `cannot run here: ${e.message}`);
    fs.rmSync(tmp, {recursive: true, force: true});
    return {ran: false, ok: true};
  }
  say('-', 'INFO', engine.version);
  const state = async () => JSON.parse(await engine.evaluate(PAGE.state));
  // Every wait is for something the game does; the bound only stops a hang.
  async function until(what, ok, timeoutMs = 60000) {
    let s = null;
    for (const end = Date.now() + timeoutMs; ;) {
      s = await state().catch(() => null);
      if (s && ok(s)) return s;
      if (Date.now() > end) throw new StepFailed(`expected ${what}; the game shows ${brief(s)}`);
      await sleep(50);
    }
  }
  async function frames(n) {
    const start = (await state()).frame;
    await until(`${n} more frames`, s => s.frame >= start + n, 20000 + n * 200);
  }
  // A tap at a point of the game's screen, on the canvas as the page lays it out.
  async function tap(gx, gy) {
    const b = JSON.parse(await engine.evaluate(PAGE.screen));
    await engine.tap(b.left + gx * b.width / SCREEN_W, b.top + gy * b.height / SCREEN_H);
  }
  const about = async () => JSON.parse(await engine.evaluate(PAGE.about));
  let soundInPlay = null;  // the AudioContext's state in the level
  const music = async () => JSON.parse(await engine.evaluate(PAGE.channels)).filter(c => c.loop);

  const steps = {
    async load() {
      await engine.goto(base + '?ads=consent=obtained');
      for (const end = Date.now() + 60000; !(await engine.evaluate(PAGE.ready));) {
        if (Date.now() > end) throw new StepFailed(`window.zentrix.ready never came; the page shows "${await engine.evaluate(PAGE.text)}"`);
        await sleep(100);
      }
      await engine.evaluate(PAGE.watch);
      const s = await until('the game started', s => s.frame >= 1 && s.room !== 'room_CARGANDO');
      const a = await about();
      const b = JSON.parse(await engine.evaluate(PAGE.screen));
      return `page ${a.inner[0]} x ${a.inner[1]} CSS px at ${a.dpr} device px a point, ` +
             `screen ${Math.round(b.width)} x ${Math.round(b.height)} at (${Math.round(b.left)}, ${Math.round(b.top)}), ` +
             `touch points ${a.touchPoints}, coarse pointer ${a.coarse ? 'yes' : 'no'}, first room ${s.room}`;
    },
    async reward() {
      const s = await until('the hourly reward counted out',
                            s => s.room === 'room_RECOMPENSA_DIARIA' && first(s, 'RECOMPENSA_DIARIA')?.vars.control === 1);
      return `counted out at page frame ${s.frame}, coins ${s.global.monedas}`;
    },
    async menu() {
      await tap(ON.x, ON.y);
      await until('the menu', s => s.room === 'room_MENU', 20000);
      await frames(40);  // the advertising stand-in's banner shows by then
      const a = await about(), s = await state();
      // The page's sound may start with the first tap (a browser allows none before).
      const sound = !a.webAudio ? 'no Web Audio' : `AudioContext ${a.audioState || 'not made'}`;
      return `a tap went on to the menu, at page frame ${s.frame} (sent as ${engine.sends}; the canvas saw pointers of type ` +
             `${[...new Set(a.pointers)].join(', ') || 'none'}); after this first tap: ${sound}`;
    },
    async play() {
      const s = await until('the Play button', s => first(s, 'MENU_Boton_Play'), 20000);
      const b = first(s, 'MENU_Boton_Play');
      await tap(b.x - s.camera.x, b.y - s.camera.y);
      await until('the level', s => s.room === 'room_NIVEL', 60000);
      return 'PLAY opened the level';
    },
    async ship() {
      const s = await until('the ship flown in', s => s.room === 'room_NIVEL' && first(s, 'PLAYER')?.vars.control === 1);
      const p = first(s, 'PLAYER');
      // A figure, not a check: how many frames a second this engine drew here.
      const t0 = Date.now(), f0 = (await state()).frame;
      await sleep(2000);
      const fps = ((await state()).frame - f0) * 1000 / (Date.now() - t0);
      const a = await about();
      soundInPlay = a.webAudio ? a.audioState : null;
      const sound = !a.webAudio ? 'no Web Audio' : `AudioContext ${a.audioState || 'not made'}`;
      return `the ship under control at (${Math.round(p.x)}, ${Math.round(p.y)}); in play: ${sound}, ` +
             `${fps.toFixed(0)} frames a second`;
    },
    async pause() {
      await tap(PAUSE.x, PAUSE.y);
      await until('the pause menu', s => s.pause_menu === 'menu' && s.paused, 20000);
      return 'the pause button opened the pause menu';
    },
    async music() {
      const a = await about();
      const before = await music();
      if (!a.webAudio || before.length === 0) {
        // The pause menu's tap still lands; only the gain cannot be read.
        await tap(MUSIC_DOWN.x, MUSIC_DOWN.y);
        await frames(5);
        return {skip: `no Web Audio here (AudioContext ${a.webAudio ? 'exists, ' + (a.audioState || 'none made') : 'missing'}, ` +
                      `no channels): MUSIC minus tapped, its gain not checked`};
      }
      if (before.length !== 1 || Math.abs(before[0].gain - 1) > 1e-6)
        throw new StepFailed(`expected one music loop at gain 1, got ${JSON.stringify(before)}`);
      await tap(MUSIC_DOWN.x, MUSIC_DOWN.y);
      let now = before;
      for (const end = Date.now() + 20000; !(now.length === 1 && Math.abs(now[0].gain - 0.9) < 1e-6);) {
        if (Date.now() > end) throw new StepFailed(`expected the music at gain 0.9, got ${JSON.stringify(now)}`);
        await sleep(50);
        now = await music();
      }
      // While paused the page holds its sound (the AudioContext suspended), so whether any ran is
      // what the level showed.
      const heard = soundInPlay === 'running' ? '' :
        ` (no Web Audio running here: the AudioContext was ${soundInPlay || 'not made'} in play, so nothing ` +
        'is heard; the gain is the volume the game set)';
      return `the music loop's gain went 1 -> ${now[0].gain.toFixed(2)}${heard}`;
    },
    async resume() {
      await tap(RESUME.x, RESUME.y);
      const counting = await until('the count', s => s.pause_menu === 'count', 20000);
      const s = await until('play going on', s => !s.paused, 20000);
      return `counted for ${s.frame - counting.frame} page frames, and play went on`;
    },
  };

  let ok = true, failed = false;
  for (const step of STEPS) {
    if (failed) {
      say(step, 'SKIP', 'not reached (an earlier step failed)');
      continue;
    }
    let result;
    try {
      result = await steps[step]();
    } catch (e) {
      result = {fail: e instanceof StepFailed ? e.message : `${e.message.split('\n')[0]}`};
    }
    const file = path.join(shotsDir, `${name}-${step}.png`);
    let shot = '';
    try {
      await engine.screenshot(file);
      shot = ` [${path.relative(process.cwd(), file)}]`;
    } catch (e) {
      shot = ` [no screenshot: ${e.message.split('\n')[0]}]`;
    }
    if (typeof result === 'string') say(step, 'ok', result + shot);
    else if (result.skip) say(step, 'SKIP', result.skip + shot);
    else {
      say(step, 'FAIL', result.fail + shot);
      ok = false;
      failed = true;
    }
  }
  const errors = [...(engine.errors || []), ...((await about().catch(() => null))?.errors || [])];
  for (const e of [...new Set(errors)]) say('-', 'INFO', `the page said: ${e}`);
  await engine.close();
  fs.rmSync(tmp, {recursive: true, force: true});
  return {ran: true, ok};
}

async function main() {
  const wanted = [];
  const args = process.argv.slice(2);
  for (let i = 0; i < args.length; i++) {
    if (args[i] === '--engine' && ENGINES[args[i + 1]]) wanted.push(args[++i]);
    else {
      console.error(`usage: node engines.mjs [--engine ${Object.keys(ENGINES).join('|')}]...`);
      process.exit(2);
    }
  }
  if (!fs.existsSync(path.join(buildDir, 'index.html'))) {
    console.error(`no page in ${buildDir}: run ./dev web-build first`);
    process.exit(2);
  }
  fs.mkdirSync(shotsDir, {recursive: true});
  const server = await serve(buildDir);
  const base = `http://127.0.0.1:${server.address().port}/`;
  let ran = 0, ok = true;
  try {
    for (const name of wanted.length ? wanted : DEFAULT_ENGINES) {
      const r = await play(name, base);
      if (r.ran) ran++;
      ok = ok && r.ok;
    }
  } finally {
    server.close();
  }
  if (ran === 0) {
    console.log('no engine could run: nothing was played');
    process.exit(2);
  }
  process.exit(ok ? 0 : 1);
}

await main();
