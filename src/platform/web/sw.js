// The game's files kept in the browser: after one visit the game starts and plays with no
// network at all. The build writes this worker's list of files and its version (a hash over
// every file of the build, cmake/web_offline.cmake), so a new build is a new worker with a
// cache of its own; it takes over on the next start and deletes the caches before it.
'use strict';
const VERSION = '@ZENTRIX_WEB_VERSION@';
const FILES = [@ZENTRIX_WEB_FILES@];
const PREFIX = 'zentrix-';
const CACHE = PREFIX + VERSION;

// Every file, fetched afresh from the server (never from the browser's own cache), or none.
self.addEventListener('install', event => {
  event.waitUntil(caches.open(CACHE).then(cache =>
    cache.addAll(FILES.map(name => new Request(name, {cache: 'reload'})))));
});

self.addEventListener('activate', event => {
  event.waitUntil(caches.keys()
    .then(keys => Promise.all(keys.filter(k => k.startsWith(PREFIX) && k !== CACHE).map(k => caches.delete(k))))
    .then(() => self.clients.claim()));
});

// The page asks a waiting worker to take over when it starts and no other tab of the game is
// open: files of two builds never meet in one page.
self.addEventListener('message', event => {
  if (!event.data || event.data.zentrix !== 'take-over') return;
  event.waitUntil(self.clients.matchAll({type: 'window', includeUncontrolled: true}).then(list => {
    if (list.length <= 1) return self.skipWaiting();
  }));
});

// The game's own files come from the cache; the page's address may carry settings (?ads=...,
// ?autoplay), which do not change the page. Anything else goes to the network as usual.
self.addEventListener('fetch', event => {
  const request = event.request;
  if (request.method !== 'GET' || new URL(request.url).origin !== self.location.origin) return;
  event.respondWith(caches.open(CACHE)
    .then(cache => cache.match(request, {ignoreSearch: request.mode === 'navigate'}))
    .then(hit => hit || fetch(request)));
});
