// One game per save, whatever the tabs do. Only the tab that holds the save runs the game;
// another tab of the game on the same site waits, says that the game is open elsewhere and
// offers to play there instead. Asked to let go, the tab that plays writes its pending save,
// stops and releases the save; the waiting tab then reads the save from storage and starts. A
// waiting tab also starts by itself as soon as the tab that played is closed.
//
// The save is held with the browser's Web Locks where it has them, otherwise with a lease in
// localStorage that its holder renews every second. Tabs ask each other to let go through a
// BroadcastChannel, or through localStorage's storage event where that is missing.
var ZXTabs = (function() {
  var kLock = 'zentrix-save';
  var kLease = 'zentrix/tab-lease', kAsk = 'zentrix/tab-ask';  // never under zentrix/save/
  var kTakeOver = 'zentrix/take-over';                          // sessionStorage: this tab's
  var kLeaseMs = 3000, kRenewMs = 1000;
  var id = Math.random().toString(36).slice(2) + Date.now().toString(36);
  var holding = false, release = null, start = null, letGo = null, started = false, waited = false;
  var channel = typeof BroadcastChannel === 'function' ? new BroadcastChannel('zentrix-tabs') : null;
  var useLocks = !!(navigator.locks && navigator.locks.request);

  function store() { try { return window.localStorage; } catch (e) { return null; } }

  // The page's notes (index.html): at most one shows.
  function show(which) {
    ['zx-elsewhere', 'zx-moved'].forEach(function(n) {
      var el = document.getElementById(n);
      if (el) el.hidden = n !== which;
    });
  }

  function take() {
    holding = true;
    show(null);
    if (!started) { started = true; start(waited); }
  }

  // Asked by another tab: write what is pending, stop, and only then release the save. A tab
  // that lost its lease (lapsed: another tab holds it now) stops without writing.
  function giveUp(lapsed) {
    if (!holding) return;
    holding = false;
    letGo(!lapsed);
    show('zx-moved');
    if (useLocks) { if (release) release(); release = null; }
    else dropLease();
  }

  function ask() {
    if (channel) channel.postMessage({zentrix: 'let-go', from: id});
    var s = store();
    if (s) { try { s.setItem(kAsk, id + ':' + Date.now()); } catch (e) {} }
  }

  // --- Web Locks ---
  function lockWait() {
    navigator.locks.request(kLock, function() {
      return new Promise(function(resolve) { release = resolve; take(); });
    });
  }
  function lockFirst(busy) {
    navigator.locks.request(kLock, {ifAvailable: true}, function(lock) {
      if (!lock) { busy(); lockWait(); return; }
      return new Promise(function(resolve) { release = resolve; take(); });
    });
  }

  // --- the lease, where there are no Web Locks ---
  function readLease() {
    var s = store();
    try { return JSON.parse(s.getItem(kLease) || 'null'); } catch (e) { return null; }
  }
  function writeLease() {
    try { store().setItem(kLease, JSON.stringify({id: id, until: Date.now() + kLeaseMs})); } catch (e) {}
  }
  function dropLease() {
    var l = readLease();
    if (l && l.id === id) { try { store().removeItem(kLease); } catch (e) {} }
  }
  function leaseFree() {
    var l = readLease();
    return !l || l.id === id || !(l.until > Date.now());
  }
  var renewing = 0, waiting = 0;
  function renew() {
    if (!holding) { clearInterval(renewing); return; }
    var l = readLease();
    // Another tab took a lease this one let lapse (a page the browser held still): this tab
    // no longer holds the save and must not write it.
    if (lapsed(l)) return;
    writeLease();
  }
  function lapsed(l) {
    if (!(l && l.id !== id && l.until > Date.now())) return false;
    clearInterval(renewing);
    giveUp(true);
    return true;
  }
  // Two tabs may find the lease free at once: each writes its own, and the one whose lease is
  // still there a moment later has it.
  function leaseTry(won, lost) {
    if (!leaseFree()) { lost(); return; }
    writeLease();
    setTimeout(function() {
      var l = readLease();
      if (l && l.id === id) won(); else lost();
    }, 60);
  }
  function leaseHold() {
    clearInterval(waiting);
    renewing = setInterval(renew, kRenewMs);
    take();
  }
  function leaseWait() {
    var trying = false;
    var attempt = function() {
      if (holding || trying) return;
      trying = true;
      leaseTry(function() { trying = false; leaseHold(); }, function() { trying = false; });
    };
    waiting = setInterval(attempt, kRenewMs);
    window.addEventListener('storage', function(e) { if (e.key === kLease && !e.newValue) attempt(); });
  }
  function leaseFirst(busy) {
    if (!store()) { take(); return; }  // no storage: nothing is saved, nothing to share
    leaseTry(leaseHold, function() { busy(); leaseWait(); });
  }

  // --- between the tabs ---
  function listen() {
    if (channel) channel.onmessage = function(e) {
      if (e.data && e.data.zentrix === 'let-go' && e.data.from !== id) giveUp();
    };
    window.addEventListener('storage', function(e) {
      if (e.key === kAsk && e.newValue && e.newValue.indexOf(id + ':') !== 0) giveUp();
    });
    // Closing the page lets go of the lease at once (Web Locks let go by themselves).
    window.addEventListener('pagehide', function() { if (holding && !useLocks) dropLease(); });
    // Back in sight after the browser held the page still: the lease first of all.
    document.addEventListener('visibilitychange', function() {
      if (holding && !useLocks && document.visibilityState === 'visible') renew();
    });
    // "Play here" on either note: the waiting tab asks; a tab that gave the game away starts
    // afresh and asks as soon as it finds the save held.
    var here = document.getElementById('zx-play-here');
    if (here) here.onclick = ask;
    var back = document.getElementById('zx-play-back');
    if (back) back.onclick = function() {
      try { sessionStorage.setItem(kTakeOver, '1'); } catch (e) {}
      location.reload();
    };
  }

  return {
    // Runs onStart(waited) once this tab holds the save (waited: another tab held it first);
    // onLetGo(write) when another tab takes it over: write the save unless told not to (this
    // tab lost it already), and stop the game.
    play: function(onStart, onLetGo) {
      start = onStart;
      letGo = onLetGo;
      listen();
      var takeOver = false;
      try { takeOver = sessionStorage.getItem(kTakeOver) === '1'; sessionStorage.removeItem(kTakeOver); } catch (e) {}
      var busy = function() { waited = true; show('zx-elsewhere'); if (takeOver) ask(); };
      if (useLocks) lockFirst(busy); else leaseFirst(busy);
    },
    // Whether this tab holds the save now (only then may it write it). With the lease it is
    // read again first: a lease that lapsed while the page stood still is no longer this tab's.
    holding: function() {
      if (holding && !useLocks && store()) lapsed(readLease());
      return holding;
    },
  };
})();
