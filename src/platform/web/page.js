// The page's start and its frame loop, run inside the game's own script (it sees ZX and the
// runtime). The page calls main once the first package (the first screen's pictures, the fonts,
// the manifest: loader.js) is ready, then runs one game frame per 1/60 s on the display's
// refresh, never making up frames it lost. The other packages follow in the background; the
// gate holds the game while the screen it is about to run waits for one of them. On the PAUSED
// screen the page rests: no frame until an event comes (a tap, a key, the page hidden or shown,
// turned, resized), as the window waits for its events.
(function() {
  var canvas = document.getElementById('screen');
  // The last two minutes of frames, in rings that make no garbage.
  var kStatsKept = 7200;
  var stats = {starts: new Float64Array(kStatsKept), script: new Float64Array(kStatsKept),
               texts: new Float64Array(kStatsKept), textMs: new Float64Array(kStatsKept), count: 0};
  function inOrder(ring) {
    var n = Math.min(stats.count, kStatsKept), at = stats.count % kStatsKept, out = [];
    for (var i = 0; i < n; i++) out.push(ring[(at - n + i + kStatsKept) % kStatsKept]);
    return out;
  }
  var ended = false;

  // What went wrong is said where the loading said it (loader.js), and stays.
  function fail(what, detail) {
    ZENTRIX_LOADER.fail(what, detail, 'Your saved game is kept. Try again.');
  }

  // The canvas keeps the game's shape, as large as the page allows: black bars around it.
  function fit() {
    var vw = window.innerWidth, vh = window.innerHeight;
    var scale = Math.min(vw / 720, vh / 1280);
    canvas.style.width = Math.floor(720 * scale) + 'px';
    canvas.style.height = Math.floor(1280 * scale) + 'px';
  }

  // --- loading gate ---
  // The game runs a frame only when the room it is about to run has every picture it draws; until
  // then it stands, behind the progress bar of what that room waits for, and a tap on the bar
  // reaches nothing. After the first frame the other packages start to come.
  var loading = {runtimeAt: 0, firstFrameAt: 0, heldFrames: 0, held: '', roomSince: {}, roomRunAt: {}};
  function gate() {
    var room = UTF8ToString(Module._zx_room());
    if (!(room in loading.roomSince)) loading.roomSince[room] = performance.now();
    var waiting = ZENTRIX_LOADER.waitingFor(room);
    ZENTRIX_LOADER.wait(waiting);
    if (waiting.length) {
      ZX.dropPresses();
      loading.heldFrames++;
      loading.held = room;
      return false;
    }
    if (!(room in loading.roomRunAt)) loading.roomRunAt[room] = performance.now();
    return true;
  }
  function firstFrameDone() {
    if (loading.firstFrameAt) return;
    loading.firstFrameAt = performance.now();
    ZENTRIX_LOADER.fetchRest(function(name, files) { return ZX.receive(files); })
      .then(function() { window.dispatchEvent(new Event('zentrix-loaded')); });
  }
  // --- end of loading gate ---

  // The page's idle time, once the game's first frame is drawn: the texts the coming screens
  // show are made ahead (texts_ahead.js) between frames, so that a screen coming up finds its
  // texts made. Asked for after a frame the page ran, so a resting page asks for none; a page
  // that finds no idle time within this long makes texts for a few milliseconds then.
  var kIdleWait = 50;
  var idleAsked = false;
  var whenIdle = window.requestIdleCallback ? function(fn) { window.requestIdleCallback(fn, {timeout: kIdleWait}); } : function(fn) {
    // Without idle callbacks: a few milliseconds just after the frame.
    setTimeout(function() {
      var end = performance.now() + 4;
      fn({timeRemaining: function() { return Math.max(0, end - performance.now()); }});
    }, 0);
  };
  function spare() {
    if (!loading.firstFrameAt || idleAsked || !ZX.aheadLeft()) return;
    idleAsked = true;
    whenIdle(function(deadline) {
      idleAsked = false;
      if (!ended) ZX.makeAhead(deadline);
    });
  }

  var period = 1000 / 60, next = 0;
  var resting = false, request = 0, rests = 0;
  // After a frame that left the game resting with no event waiting, no refresh is asked for.
  function restIfResting() {
    if (ended || ZX.events.length || !Module._zx_resting()) return;
    resting = true;
    rests++;
    cancelAnimationFrame(request);
  }
  function wake() {
    if (!resting || ended) return;
    resting = false;
    request = requestAnimationFrame(loop);
  }
  function loop(t) {
    if (ended) return;
    request = requestAnimationFrame(loop);
    // At the start, or after the page stood still (hidden, stalled): count afresh.
    if (next === 0 || t - next > 4 * period) next = t;
    if (t < next - 2) return;  // a display faster than 60 Hz: not this refresh
    next += period;
    if (!gate()) {
      spare();
      return;
    }
    ZX.frameCount = stats.count + 1;
    var begin = performance.now(), made = ZX.textsMade, madeMs = ZX.textMs;
    var alive = Module._zx_frame();
    firstFrameDone();
    var slot = stats.count++ % kStatsKept;
    stats.starts[slot] = t;  // the display frame this game frame is shown in
    stats.script[slot] = performance.now() - begin;
    stats.texts[slot] = ZX.textsMade - made;
    stats.textMs[slot] = ZX.textMs - madeMs;
    if (alive) restIfResting();
    if (alive && !resting) spare();
    if (!alive) {
      ended = true;
      // Back on the menu ends the game, as it closes the app on a phone: the page goes back to
      // wherever the player came from (past its own history entry). Opened on its own, it
      // stays, offering another game.
      history.go(-2);
      var box = document.getElementById('message');
      if (box) { box.textContent = 'ZENTRIX \u2014 tap to play again'; box.style.display = 'flex';
                 box.onclick = function() { location.reload(); }; }
    }
  }

  window.zentrix = {
    ready: false,
    // Whether the page rests on the PAUSED screen (asks for no refresh), and how many times it
    // has come to rest.
    resting: function() { return resting; },
    rests: function() { return rests; },
    // The texts made ahead: how many, how many the game has taken, which wait still; and with
    // ?record-texts every text the game had made ([font file, size, alignment, text, frame]).
    texts: function() {
      return {aheadMade: ZX.aheadMade, aheadClaimed: ZX.aheadClaimed, aheadWaiting: Object.keys(ZX.ahead),
              aheadListed: (window.ZENTRIX_TEXTS_FIRST || []).length + (window.ZENTRIX_TEXTS_AHEAD || []).length,
              recorded: ZX.recordTexts};
    },
    // Each sound channel: whether it holds a loop (the music) and its gain, the volume it plays at.
    channels: function() {
      return ZX.channels.map(function(c) { return {loop: c.end === Infinity, gain: c.gain.gain.value}; });
    },
    // The game state, as the headless runner dumps it.
    state: function() { return JSON.parse(UTF8ToString(Module._zx_state())); },
    // The session's record so far, in the --record format (null when the save could not be
    // recorded): written to a file, `zentrix --replay FILE` plays it.
    record: function() { var text = UTF8ToString(Module._zx_record()); return text === '' ? null : text; },
    // For each recent game frame: the time of the display frame it went into (ms, page clock),
    // how long its script ran, and how many texts it drew into textures and in what time.
    stats: function() {
      return {starts: inOrder(stats.starts), script: inOrder(stats.script), texts: inOrder(stats.texts),
              textMs: inOrder(stats.textMs)};
    },
    // What has arrived: each package's bytes and whether it is ready, pictures drawn before their
    // pixels came (none, when the gate holds every screen that needs them), the refreshes the
    // gate held the game in, and when (page clock, ms) the runtime was ready, the first frame ran
    // and each room was first asked for and first ran.
    loading: function() {
      var r = ZENTRIX_LOADER.report();
      r.missingDraws = ZX.missingDraws;
      r.missingPictures = Object.keys(ZX.missingPictures);
      r.runtimeAt = loading.runtimeAt;
      r.firstFrameAt = loading.firstFrameAt;
      r.heldFrames = loading.heldFrames;
      r.held = loading.held;
      r.roomSince = loading.roomSince;
      r.roomRunAt = loading.roomRunAt;
      r.pendingPictures = Object.keys(ZX.pendingTextures).length;
      return r;
    },
  };

  Module.noInitialRun = true;
  Module.onRuntimeInitialized = function() {
    try {
      ZX.init(canvas);
      ZX.listen();
    } catch (e) {
      fail('The game could not start', String(e.message || e));
      return;
    }
    window.addEventListener('resize', function() { fit(); ZX.askRedraw(); });
    fit();
    // A phone held sideways pauses the game under the page's note (shell.js).
    ZXShell.watch(function(sideways) { ZX.setAway('sideways', sideways); });
    loading.runtimeAt = performance.now();
    // A first package that never came whole is told by the loader already.
    ZENTRIX_LOADER.first.then(function(files) {
      ZX.expect(ZENTRIX_LOADER.files());
      return ZX.receive(files).then(function() {
        ZENTRIX_LOADER.done(ZENTRIX_PACKAGES.packages[0].name);
        // The game starts once this tab holds the save (tabs.js).
        ZXTabs.play(startGame, letGo);
      }, function(e) { fail('The game could not read its files', String(e)); });
    }, function() {});
  };

  // --- the game in this tab, while it holds the save ---
  function startGame(waited) {
    // What was pressed while another tab played was not for this game; only whether it is away
    // (hidden, sideways) still holds.
    if (waited) {
      ZX.events.length = 0;
      if (ZX.isAway) ZX.push(10, 0, 0, 0);
    }
    var query = new URLSearchParams(location.search), args = [];
    if (query.get('ads')) args.push('--ads-sim', query.get('ads'));
    if (query.has('autoplay')) args.push('--autoplay');
    if (callMain(args) !== 0) { fail('The game could not start', 'its start-up returned an error'); return; }
    ZX.makeFirst();  // still behind the loading bar
    // A page being closed writes what is pending, only while it still holds the save.
    window.addEventListener('pagehide', function() { if (ZXTabs.holding()) Module._zx_save_now(); });
    ZX.mayKeep = ZXTabs.holding;  // every write of the save asks first
    ZX.onHidden = function() {
      if (ended || !gate()) return;
      if (!Module._zx_frame()) ended = true;
      else restIfResting();  // a hidden page asks for no refresh, even where the browser offers them
    };
    ZX.onEvent = wake;
    window.zentrix.ready = true;
    request = requestAnimationFrame(loop);
  }

  // Another tab takes the game over: the last write first (unless this tab has lost the save
  // already), then no frame and no write more.
  function letGo(write) {
    if (write) { ZX.mayKeep = null; Module._zx_save_now(); }
    ZX.mayKeep = function() { return false; };
    ended = true;
    ZX.onHidden = null;
    ZX.onEvent = null;
  }
})();
