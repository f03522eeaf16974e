// The game's files kept in the browser: after one visit the game starts and plays with no
// network at all. The build writes this worker's list of files, each with its size and SHA-256
// as the build wrote it, and its version (a hash over every file of the build,
// cmake/web_offline.cmake), so a new build is a new worker with a cache of its own; it takes
// over on the next start and deletes the caches before it.
//
// A build is taken whole or not at all: every file is checked against the list as it comes
// (a server caught half-way through an update sends a file cut short, or the old one), asked
// for again a few times, and if one still does not match, this worker is not installed and the
// build the browser has stays in use until a whole new one can be had.
'use strict';
const VERSION = '@ZENTRIX_WEB_VERSION@';
const FILES = [@ZENTRIX_WEB_FILES@];
const PREFIX = 'zentrix-';
const CACHE = PREFIX + VERSION;
// A file that does not match is asked for this many times in all, each wait longer.
const TRIES = 3;
const RETRY_MS = 1000;

const address = name => new URL(name, self.location.href).href;
// The listed files by their full address (the page's own, './', is its index.html).
const LISTED = new Map(FILES.map(file => [address(file.name), file]));

async function sha256(bytes) {
  const sum = new Uint8Array(await crypto.subtle.digest('SHA-256', bytes));
  return Array.from(sum, b => b.toString(16).padStart(2, '0')).join('');
}

// One copy of `file` from the server, past the browser's own cache: {response, problem}, the
// response holding the body as the page will read it (a compressed copy the server sent comes
// decoded: that is what the list's size and hash are of), and what is wrong with it, or null
// when it is the file the build wrote. Throws when nothing whole came.
async function fetchCopy(file) {
  const got = await fetch(address(file.name), {cache: 'no-store'});
  if (!got.ok) return {response: got, problem: `${file.name} answered ${got.status}`};
  const body = await got.arrayBuffer();
  // The body is decoded and here whole: how it travelled no longer applies.
  const headers = new Headers(got.headers);
  for (const name of ['content-encoding', 'content-length', 'vary']) headers.delete(name);
  const response = new Response(body, {status: got.status, statusText: got.statusText, headers});
  let problem = null;
  if (body.byteLength !== file.bytes) problem = `${file.name} came with ${body.byteLength} bytes of ${file.bytes}`;
  else if (await sha256(body) !== file.sha256) problem = `${file.name} is not this build's`;
  return {response, problem};
}

const later = ms => new Promise(resolve => setTimeout(resolve, ms));

// `file` as the build wrote it, asked for up to TRIES times; throws if it never comes so.
async function fetchWhole(file) {
  for (let tries = 1; ; tries++) {
    let problem;
    try {
      const copy = await fetchCopy(file);
      if (!copy.problem) return copy.response;
      problem = copy.problem;
    } catch (e) {
      problem = `${file.name} did not come whole (${e.message})`;
    }
    if (tries >= TRIES) throw new Error(problem);
    console.warn(`zentrix: ${problem}; asking again`);
    await later(RETRY_MS * tries);
  }
}

// Every file checked before any goes into the cache; a build with one file that never matches
// leaves no cache behind and fails to install.
self.addEventListener('install', event => {
  event.waitUntil((async () => {
    try {
      const copies = await Promise.all(FILES.map(async file => [file, await fetchWhole(file)]));
      const cache = await caches.open(CACHE);
      await Promise.all(copies.map(([file, response]) => cache.put(address(file.name), response)));
    } catch (e) {
      console.warn(`zentrix: this build is not taken (the one in use stays): ${e.message}`);
      await caches.delete(CACHE);
      throw e;
    }
  })());
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k.startsWith(PREFIX) && k !== CACHE).map(k => caches.delete(k))))
    .then(() => self.clients.claim()));
});

self.addEventListener('message', event => {
  const data = event.data;
  if (!data) return;
  // The page asks a waiting worker to take over when it starts and no other tab of the game is
  // open: files of two builds never meet in one page.
  if (data.zentrix === 'take-over') {
    event.waitUntil(self.clients.matchAll({type: 'window', includeUncontrolled: true}).then(list => {
      if (list.length <= 1) return self.skipWaiting();
    }));
  }
  // A page that found kept files bad (loader.js) has them dropped from this cache, and only
  // from it: they come from the network next, and are kept again once they come whole. Names
  // that are not files of the build are passed over.
  if (data.zentrix === 'drop') {
    const names = Array.isArray(data.names) ? data.names : [];
    const listed = names.map(name => {
      try { return address(String(name)); } catch (e) { return null; }
    }).filter(url => url && LISTED.has(url));
    const port = event.ports && event.ports[0];
    event.waitUntil(caches.open(CACHE)
      .then(cache => Promise.all(listed.map(url => cache.delete(url))))
      .catch(e => console.warn(`zentrix: could not drop ${listed}: ${e}`))
      .then(() => { if (port) port.postMessage({zentrix: 'dropped'}); }));
  }
});

// The game's own files come from the cache; the page's address may carry settings (?ads=...,
// ?autoplay), which do not change the page. A file of the build that the cache does not hold
// (one the page dropped) comes from the network and is kept again if it is this build's; what
// is not, the page gets as it came, to tell. Anything else goes to the network as usual.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET') return;
  const url = new URL(request.url);
  if (url.origin !== self.location.origin) return;
  if (request.mode === 'navigate') url.search = '';
  url.hash = '';
  const file = LISTED.get(url.href);
  if (!file) return;
  event.respondWith((async () => {
    const cache = await caches.open(CACHE);
    const hit = await cache.match(url.href);
    if (hit) return hit;
    const copy = await fetchCopy(file);
    if (!copy.problem) await cache.put(url.href, copy.response.clone());
    return copy.response;
  })());
});
