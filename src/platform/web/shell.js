// The page as an app on the phone: the service worker that keeps the game's files for offline
// play (sw.js, written by the build), portrait asked for when started from the home screen,
// and a phone held sideways shown a note to turn it upright, over the paused game. A desktop
// browser (no touch) keeps the black bars instead.
var ZXShell = (function() {
  // --- offline ---
  // A new build's worker waits while the old one serves; at the next start, with no other tab
  // of the game open, it takes over and the page starts again on the new files, before the
  // game has begun.
  function offline() {
    if (!('serviceWorker' in navigator) || !window.isSecureContext) return;
    var asked = false;
    var offer = function(worker) {
      if (!worker || !navigator.serviceWorker.controller || (window.zentrix && window.zentrix.ready)) return;
      asked = true;
      worker.postMessage({zentrix: 'take-over'});
    };
    navigator.serviceWorker.addEventListener('controllerchange', function() {
      if (asked && !(window.zentrix && window.zentrix.ready)) location.reload();
    });
    var register = function() {
      navigator.serviceWorker.register('sw.js').then(function(reg) {
        offer(reg.waiting);
        reg.addEventListener('updatefound', function() {
          var w = reg.installing;
          if (w) w.addEventListener('statechange', function() { if (w.state === 'installed') offer(w); });
        });
      }, function(e) { console.warn('zentrix: no offline play here: ' + e); });
    };
    // On a first visit the worker would fetch every file of the build at once, beside the
    // page's own loading on what may be a slow phone network: it waits until the page has
    // all its packages (page.js says so with 'zentrix-loaded').
    if (navigator.serviceWorker.controller) register();
    else window.addEventListener('zentrix-loaded', register, {once: true});
  }

  // --- portrait ---
  // A phone or a tablet: a finger is the main pointer (a laptop with a touch screen as well as
  // a mouse keeps the black bars). Without media queries, any touch at all counts.
  var touch = window.matchMedia ? matchMedia('(pointer: coarse)').matches : navigator.maxTouchPoints > 0;
  function homeScreen() {
    return !!window.matchMedia && (matchMedia('(display-mode: fullscreen)').matches ||
                                   matchMedia('(display-mode: standalone)').matches);
  }
  function askPortrait() {
    if (!homeScreen() || !screen.orientation || !screen.orientation.lock) return;
    try { screen.orientation.lock('portrait').catch(function() {}); } catch (e) {}
  }

  // --- sideways ---
  var sideways = false, onTurn = null;
  function turned() {
    var now = touch && window.innerWidth > window.innerHeight;
    if (now === sideways) return;
    sideways = now;
    var note = document.getElementById('zx-upright');
    if (note) note.hidden = !sideways;
    if (onTurn) onTurn(sideways);
  }

  offline();
  askPortrait();
  // The note shows from the page's first moment, while the game still loads too.
  window.addEventListener('resize', turned);
  if (screen.orientation && screen.orientation.addEventListener)
    screen.orientation.addEventListener('change', turned);
  turned();
  return {
    // The game's side: fn(true) as the phone goes sideways, fn(false) as it comes back
    // upright; fn(true) at once when it is sideways already.
    watch: function(fn) {
      onTurn = fn;
      if (sideways) fn(true);
    },
    sideways: function() { return sideways; },
  };
})();
