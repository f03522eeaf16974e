// The page's side of the browser build: WebGL drawing, text in the game's fonts, Web Audio,
// the page's events, the browser's storage. The C++ side (web_platform.cpp) calls the zx_
// functions; ZX holds the state they share. Every load the game asks for is answered at once:
// the first package's pictures, fonts and sounds are decoded before the game starts; a picture
// or sound of a later package gets its texture (of the size the packages' table gives) or its
// sound id at once, and its pixels or samples when they come (ZX.expect, ZX.receive).
var LibraryZentrix = {
  $ZX__deps: ['$FS'],
  $ZX: {
    canvas: null, gl: null, program: null, buffer: null, loc: null,
    textures: [], freeIds: [],
    images: {},        // asset path -> ImageBitmap
    fontFamilies: {},  // asset path -> CSS family name
    fonts: [],         // {css, ascent, descent, lineSkip}
    textCanvas: null, textCtx: null,
    textsMade: 0, textMs: 0,  // texts drawn into textures so far, and the time that took
    textKeys: {},     // texture id -> the text it holds, for the texts the game has
    // Texts made ahead, in the page's spare time, of those the coming screens show
    // (ZENTRIX_TEXTS_AHEAD, texts_ahead.js): key -> {id, w, h} until the game asks for it.
    ahead: {}, aheadList: null, aheadMade: 0, aheadClaimed: 0,
    textCost: 1,  // ms a one-line text takes lately, on average

    recordTexts: null,  // with ?record-texts: every text made and the frame it was made in
    frameCount: 0,      // the page's game frames so far
    audio: null, sounds: [], soundsByPath: {}, channels: [],
    volumes: [],  // each channel's volume, also those given before the page had its sound
    soundPaused: false, unlocked: false,
    // Why the game is away from the player: the page out of sight, a phone held sideways (the
    // page's note covers the game). Away for either reason, the game pauses and is silent.
    away: {hidden: false, sideways: false}, isAway: false,
    clockBase: 0, clockStopped: -1,  // the sound clock, in ms, standing still while paused
    events: [],
    onEvent: null,   // the page's: an event came (a resting page wakes for it)
    redraw: false,   // the page asks for the screen to be drawn again (resized, shown again)
    onHidden: null,  // the page's: runs one game frame as the page goes out of sight
    savePrefix: 'zentrix/save/',
    mayKeep: null,  // the page's: false once another tab holds the save, and nothing is written

    expected: {},         // asset path -> {width, height}: every file the page will have
    pendingTextures: {},  // asset path -> the texture ids waiting for its pixels
    fontCount: 0,
    missingPictures: {},  // the paths of those pictures
    missingDraws: 0,      // draws of a texture whose pixels had not come yet

    // The files the page will have, before any has come: the game finds each in the file
    // system (empty until then; the manifest is read from there), and a picture's size is known.
    expect: function(files) {
      ZX.expected = files;
      Object.keys(files).forEach(function(path) {
        FS.mkdirTree(path.substring(0, path.lastIndexOf('/')));
        if (!FS.analyzePath(path).exists) FS.writeFile(path, new Uint8Array(0));
      });
    },

    // Files of a package ({path, bytes}), decoded: pictures into bitmaps (and into the textures
    // the game made of them already), fonts into the page's fonts, sounds into buffers (a loop
    // asked for already starts). The manifest goes into the file system for the game to read.
    receive: function(files) {
      var jobs = [];
      files.forEach(function(f) {
        var path = f.path, bytes = f.bytes;
        if (/\.json$/i.test(path)) {
          FS.writeFile(path, bytes);
        } else if (/\.(png|webp)$/i.test(path)) {
          var type = /\.png$/i.test(path) ? 'image/png' : 'image/webp';
          jobs.push(createImageBitmap(new Blob([bytes], {type: type}),
                                      {premultiplyAlpha: 'none', colorSpaceConversion: 'none'})
            .then(function(img) { ZX.pictureArrived(path, img); }));
        } else if (/\.ttf$/i.test(path)) {
          var family = 'zentrix-font-' + (ZX.fontCount++);
          var face = new FontFace(family, bytes);
          var metrics = ZX.fontMetrics(bytes);
          jobs.push(face.load().then(function(loaded) {
            document.fonts.add(loaded);
            ZX.fontFamilies[path] = {family: family, metrics: metrics};
          }));
        } else if (/\.(wav|ogg)$/i.test(path)) {
          var ctx = ZX.audioContext();
          if (!ctx) return;
          var copy = bytes.slice().buffer;
          jobs.push(ctx.decodeAudioData(copy).then(function(buf) { ZX.soundArrived(path, buf); },
                                                   function() { console.warn('zentrix: cannot decode ' + path); }));
        }
      });
      return Promise.all(jobs);
    },
    pictureArrived: function(path, img) {
      ZX.images[path] = img;
      var gl = ZX.gl, ids = ZX.pendingTextures[path] || [];
      delete ZX.pendingTextures[path];
      ids.forEach(function(id) {
        var t = ZX.textures[id];
        if (!t || t.pending !== path) return;
        gl.bindTexture(gl.TEXTURE_2D, t.tex);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, img);
        t.pending = null;
      });
    },
    soundArrived: function(path, buf) {
      var id = ZX.soundsByPath[path];
      if (id === undefined) {
        id = ZX.soundsByPath[path] = ZX.sounds.length;
        ZX.sounds.push(buf);
        return;
      }
      ZX.sounds[id] = buf;
      // A loop asked for before its sound came starts now, on its channel.
      ZX.channels.forEach(function(c) {
        if (c.waiting === id) { c.waiting = -1; ZX.startSound(c, buf, true); }
      });
    },

    // The font's own ascender, descender and line gap in font units (its 'hhea' table) and
    // its units per em ('head'), so that texts sit on their lines as the window's do.
    fontMetrics: function(bytes) {
      var d = new DataView(bytes.buffer, bytes.byteOffset, bytes.byteLength);
      var m = {upem: 0, ascender: 0, descender: 0, lineGap: 0};
      try {
        var tables = d.getUint16(4);
        for (var i = 0; i < tables; i++) {
          var at = 12 + i * 16;
          var tag = String.fromCharCode(d.getUint8(at), d.getUint8(at + 1), d.getUint8(at + 2), d.getUint8(at + 3));
          var offset = d.getUint32(at + 8);
          if (tag === 'head') m.upem = d.getUint16(offset + 18);
          if (tag === 'hhea') {
            m.ascender = d.getInt16(offset + 4);
            m.descender = d.getInt16(offset + 6);
            m.lineGap = d.getInt16(offset + 8);
          }
        }
      } catch (e) {
        m.upem = 0;
      }
      return m.upem > 0 ? m : null;
    },

    // --- drawing ---
    init: function(canvas) {
      ZX.canvas = canvas;
      var gl = canvas.getContext('webgl', {alpha: false, antialias: false, depth: false, stencil: false,
                                           premultipliedAlpha: false, preserveDrawingBuffer: true});
      if (!gl) throw new Error('this browser cannot draw with WebGL');
      ZX.gl = gl;
      var vs = 'attribute vec2 pos; attribute vec2 uv; attribute vec4 col; attribute float white;' +
               'varying vec2 v_uv; varying vec4 v_col; varying float v_white;' +
               'void main() { v_uv = uv; v_col = col; v_white = white;' +
               '  gl_Position = vec4(pos.x / 360.0 - 1.0, 1.0 - pos.y / 640.0, 0.0, 1.0); }';
      var fs = 'precision mediump float; uniform sampler2D tex;' +
               'varying vec2 v_uv; varying vec4 v_col; varying float v_white;' +
               'void main() { vec4 t = texture2D(tex, v_uv);' +
               '  gl_FragColor = vec4(mix(t.rgb, vec3(1.0), v_white) * v_col.rgb, t.a * v_col.a); }';
      var compile = function(type, src) {
        var s = gl.createShader(type);
        gl.shaderSource(s, src);
        gl.compileShader(s);
        if (!gl.getShaderParameter(s, gl.COMPILE_STATUS)) throw new Error(gl.getShaderInfoLog(s));
        return s;
      };
      var p = gl.createProgram();
      gl.attachShader(p, compile(gl.VERTEX_SHADER, vs));
      gl.attachShader(p, compile(gl.FRAGMENT_SHADER, fs));
      gl.linkProgram(p);
      if (!gl.getProgramParameter(p, gl.LINK_STATUS)) throw new Error(gl.getProgramInfoLog(p));
      gl.useProgram(p);
      ZX.program = p;
      ZX.loc = {pos: gl.getAttribLocation(p, 'pos'), uv: gl.getAttribLocation(p, 'uv'),
                col: gl.getAttribLocation(p, 'col'), white: gl.getAttribLocation(p, 'white')};
      ZX.buffer = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, ZX.buffer);
      var stride = 36;
      gl.enableVertexAttribArray(ZX.loc.pos);
      gl.vertexAttribPointer(ZX.loc.pos, 2, gl.FLOAT, false, stride, 0);
      gl.enableVertexAttribArray(ZX.loc.uv);
      gl.vertexAttribPointer(ZX.loc.uv, 2, gl.FLOAT, false, stride, 8);
      gl.enableVertexAttribArray(ZX.loc.col);
      gl.vertexAttribPointer(ZX.loc.col, 4, gl.FLOAT, false, stride, 16);
      gl.enableVertexAttribArray(ZX.loc.white);
      gl.vertexAttribPointer(ZX.loc.white, 1, gl.FLOAT, false, stride, 32);
      gl.uniform1i(gl.getUniformLocation(p, 'tex'), 0);
      gl.enable(gl.BLEND);
      // Straight alpha, as the window blends.
      gl.blendFuncSeparate(gl.SRC_ALPHA, gl.ONE_MINUS_SRC_ALPHA, gl.ONE, gl.ONE_MINUS_SRC_ALPHA);
      gl.pixelStorei(gl.UNPACK_PREMULTIPLY_ALPHA_WEBGL, false);
      gl.pixelStorei(gl.UNPACK_COLORSPACE_CONVERSION_WEBGL, gl.NONE);
      gl.viewport(0, 0, canvas.width, canvas.height);
      ZX.textCanvas = document.createElement('canvas');
      // Drawn in memory: a texture made of it is copied from there, with no wait for the
      // graphics card to hand a picture back.
      ZX.textCtx = ZX.textCanvas.getContext('2d', {willReadFrequently: true});
      if (/[?&]record-texts(&|$)/.test(location.search)) ZX.recordTexts = [];
    },
    newTexture: function(source, w, h) {
      var gl = ZX.gl;
      var t = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, t);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, gl.LINEAR);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      if (source) gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, gl.RGBA, gl.UNSIGNED_BYTE, source);
      var id = ZX.freeIds.length ? ZX.freeIds.pop() : ZX.textures.length;
      ZX.textures[id] = {tex: t, w: w, h: h};
      return id;
    },
    // --- texts ---
    // One text's picture: key of the font's look (fonts loaded twice at one size look alike), the
    // alignment where it matters (several lines), the text.
    textKey: function(f, align, text) {
      return f.css + '|' + (text.indexOf('\n') >= 0 ? align : '-') + '|' + text;
    },
    // A text in white in its font, drawn into a texture of its own size; its lines aligned left,
    // centred or right (align 0, 1, 2) within the widest.
    makeText: function(f, text, align) {
      var begin = performance.now();
      var lines = text.split('\n');
      var c = ZX.textCanvas, ctx = ZX.textCtx;
      ctx.font = f.css;
      var widths = lines.map(function(l) { return Math.ceil(ctx.measureText(l).width); });
      var w = Math.max(1, Math.max.apply(null, widths)), h = f.height + f.lineSkip * (lines.length - 1);
      // The canvas only grows: its corner is cleared and drawn, and that much of it read.
      if (c.width < w || c.height < h) {
        c.width = Math.max(c.width, w);
        c.height = Math.max(c.height, h);
      }
      ctx.clearRect(0, 0, w, h);
      ctx.font = f.css;  // a resized canvas forgets its settings
      ctx.fillStyle = '#fff';
      ctx.textBaseline = 'alphabetic';
      lines.forEach(function(l, i) {
        var x = align === 1 ? (w - widths[i]) / 2 : align === 2 ? w - widths[i] : 0;
        ctx.fillText(l, x, f.ascent + i * f.lineSkip);
      });
      var id = ZX.newTexture(ctx.getImageData(0, 0, w, h), w, h);
      var took = performance.now() - begin;
      ZX.textsMade++;
      ZX.textMs += took;
      ZX.textCost += 0.2 * (took / (1 + (lines.length - 1) / 2) - ZX.textCost);
      if (ZX.recordTexts) ZX.recordTexts.push([f.path, f.size, align, text, ZX.frameCount]);
      return {id: id, w: w, h: h};
    },
    // The first screen's texts (ZENTRIX_TEXTS_FIRST), made while the page still loads: the game
    // has loaded its fonts and has not drawn the screen yet.
    makeFirst: function() {
      if (ZX.recordTexts) return;
      (window.ZENTRIX_TEXTS_FIRST || []).forEach(function(item) {
        var f = null;
        for (var i = 0; i < ZX.fonts.length && !f; i++)
          if (ZX.fonts[i].path === item[0] && ZX.fonts[i].size === item[1]) f = ZX.fonts[i];
        if (!f) return;
        var key = ZX.textKey(f, item[2], item[3]);
        if (ZX.ahead[key]) return;
        ZX.ahead[key] = ZX.makeText(f, item[3], item[2]);
        ZX.aheadMade++;
      });
    },
    // Whether some text of the list is still to be made ahead.
    aheadLeft: function() {
      if (ZX.recordTexts) return false;
      if (!ZX.aheadList) ZX.aheadList = (window.ZENTRIX_TEXTS_AHEAD || []).slice();
      return ZX.aheadList.length > 0;
    },
    // Makes texts of the list ahead, the first ones first, while the page's idle time
    // (`deadline`, as requestIdleCallback gives it) leaves room for them: twice what a text of
    // their lines has lately taken on this device. One too large for this idle time waits for a
    // longer one. A page that finds no idle time makes one when its wait is over (didTimeout),
    // and more for a few milliseconds. A text the game has already, or whose font it has not
    // loaded, is passed over.
    makeAhead: function(deadline) {
      var one = !!deadline.didTimeout, end = performance.now() + 4;
      if (!ZX.aheadLeft()) return;
      var live = {};
      for (var id in ZX.textKeys) live[ZX.textKeys[id]] = true;
      for (var n = 0; n < ZX.aheadList.length;) {
        var item = ZX.aheadList[n];
        var f = null;
        for (var i = 0; i < ZX.fonts.length && !f; i++)
          if (ZX.fonts[i].path === item[0] && ZX.fonts[i].size === item[1]) f = ZX.fonts[i];
        var key = f && ZX.textKey(f, item[2], item[3]);
        if (!f || ZX.ahead[key] || live[key]) { ZX.aheadList.splice(n, 1); continue; }
        var lines = item[3].split('\n').length;
        if (!one && deadline.timeRemaining() < 0.5 + 2 * ZX.textCost * (1 + (lines - 1) / 2)) { n++; continue; }
        ZX.aheadList.splice(n, 1);
        ZX.ahead[key] = ZX.makeText(f, item[3], item[2]);
        ZX.aheadMade++;
        if (one && performance.now() >= end) return;
      }
    },
    // --- sound ---
    audioContext: function() {
      if (!ZX.audio) {
        var Ctx = window.AudioContext || window.webkitAudioContext;
        if (!Ctx) return null;
        ZX.audio = new Ctx();
        for (var i = 0; i < 32; i++) {
          // Every sound of a channel goes through its gain, the channel's volume.
          var gain = ZX.audio.createGain();
          gain.gain.value = ZX.volumes[i] === undefined ? 1 : ZX.volumes[i];
          gain.connect(ZX.audio.destination);
          ZX.channels.push({source: null, end: 0, waiting: -1, gain: gain});
        }
      }
      return ZX.audio;
    },
    // A short sound asked for while the page may not sound yet stays silent (it still takes
    // its time); a loop starts, and is heard once the page may sound.
    startSound: function(c, buf, loop) {
      var ctx = ZX.audio;
      if (!loop && ctx.state !== 'running') return;
      var s = ctx.createBufferSource();
      s.buffer = buf;
      s.loop = !!loop;
      s.connect(c.gain);
      s.start();
      c.source = s;
    },
    soundNow: function() {
      var t = ZX.clockStopped >= 0 ? ZX.clockStopped : performance.now();
      return (t - ZX.clockBase) / 1000;
    },
    // The page may sound once the player has touched it, while the game is not paused and the
    // page is in sight.
    updateAudio: function() {
      var ctx = ZX.audio;
      if (!ctx) return;
      var run = ZX.unlocked && !ZX.soundPaused && !ZX.isAway;
      if (run && ctx.state !== 'running') ctx.resume().catch(function() {});
      if (!run && ctx.state === 'running') ctx.suspend().catch(function() {});
    },
    // --- input ---
    toGame: function(clientX, clientY) {
      var r = ZX.canvas.getBoundingClientRect();
      var x = r.width > 0 ? (clientX - r.left) * 720 / r.width : 0;
      var y = r.height > 0 ? (clientY - r.top) * 1280 / r.height : 0;
      // A touch on the black bars lands on the nearest edge of the screen.
      return [Math.min(Math.max(x, 0), 719), Math.min(Math.max(y, 0), 1279)];
    },
    push: function(type, id, x, y) {
      ZX.events.push(type, id, x, y);
      if (ZX.onEvent) ZX.onEvent();
    },
    // The screen is to be drawn again, though nothing in the game changed.
    askRedraw: function() {
      ZX.redraw = true;
      if (ZX.onEvent) ZX.onEvent();
    },
    // The game hears that it is away once, when the first reason comes, and back once the
    // last one has gone.
    setAway: function(why, on) {
      ZX.away[why] = !!on;
      var now = ZX.away.hidden || ZX.away.sideways;
      if (now !== ZX.isAway) { ZX.isAway = now; ZX.push(now ? 10 : 11, 0, 0, 0); }
      ZX.updateAudio();  // silent at once
    },
    // Forgets the presses and moves of fingers and the mouse that came since the last frame: a
    // tap on the loading bar must not press a button of the screen that comes after it. Lifts
    // stay (a finger down before lets go as it should), and so do keys and everything else.
    dropPresses: function() {
      var kept = [];
      for (var i = 0; i < ZX.events.length; i += 4) {
        var type = ZX.events[i];
        if (type === 1 || type === 2 || type === 4 || type === 5) continue;
        kept.push(ZX.events[i], ZX.events[i + 1], ZX.events[i + 2], ZX.events[i + 3]);
      }
      ZX.events = kept;
    },
    keyOf: function(e) {
      switch (e.key) {
        case 'm': case 'M': return 0;
        case 'h': case 'H': return 1;
        case 'Backspace': case 'BrowserBack': return 2;
        case ' ': return 3;
        case 'ArrowUp': return 4;
        case 'ArrowDown': return 5;
        case 'ArrowLeft': return 6;
        case 'ArrowRight': return 7;
        case 'F1': return 8;
        case 'Escape': return 9;
        case 'p': case 'P': return 10;
      }
      return -1;
    },
    listen: function() {
      var c = ZX.canvas;
      var unlock = function() { ZX.unlocked = true; ZX.audioContext(); ZX.updateAudio(); };
      c.addEventListener('pointerdown', function(e) {
        unlock();
        if (e.pointerType === 'mouse' && e.button !== 0) return;
        var p = ZX.toGame(e.clientX, e.clientY);
        if (e.pointerType === 'mouse') ZX.push(4, 0, p[0], p[1]); else ZX.push(1, e.pointerId, p[0], p[1]);
        try { c.setPointerCapture(e.pointerId); } catch (err) {}
        e.preventDefault();
      });
      c.addEventListener('pointermove', function(e) {
        var p = ZX.toGame(e.clientX, e.clientY);
        if (e.pointerType === 'mouse') ZX.push(5, 0, p[0], p[1]); else ZX.push(2, e.pointerId, p[0], p[1]);
      });
      var up = function(e) {
        if (e.pointerType === 'mouse' && e.button !== 0) return;
        var p = ZX.toGame(e.clientX, e.clientY);
        if (e.pointerType === 'mouse') ZX.push(6, 0, p[0], p[1]); else ZX.push(3, e.pointerId, p[0], p[1]);
      };
      c.addEventListener('pointerup', up);
      c.addEventListener('pointercancel', up);
      // Some browsers let a page start its sound only in the lift of a finger (the end of the
      // gesture), not in its press: the lift asks again.
      c.addEventListener('pointerup', unlock);
      c.addEventListener('touchend', unlock, {passive: true});
      // No long-press menu, no double-tap zoom, no text selection over the game.
      ['contextmenu', 'selectstart', 'dblclick', 'gesturestart'].forEach(function(n) {
        c.addEventListener(n, function(e) { e.preventDefault(); });
      });
      document.addEventListener('touchmove', function(e) { e.preventDefault(); }, {passive: false});
      window.addEventListener('keydown', function(e) {
        unlock();
        var k = ZX.keyOf(e);
        if (k < 0) return;
        ZX.push(e.repeat ? 9 : 7, k, 0, 0);
        e.preventDefault();
      });
      window.addEventListener('keyup', function(e) {
        var k = ZX.keyOf(e);
        if (k >= 0) { ZX.push(8, k, 0, 0); e.preventDefault(); }
      });
      document.addEventListener('visibilitychange', function() {
        var hidden = document.visibilityState === 'hidden';
        if (!hidden) ZX.redraw = true;  // the picture may be gone while it was out of sight
        ZX.setAway('hidden', hidden);
        // A hidden page gets no more frames: one frame now lets the game pause and save before
        // it goes (coming back within one frame would not count as having gone).
        if (hidden && ZX.onHidden) ZX.onHidden();
      });
      // The browser's back gesture is the game's Back: one history entry of our own takes it.
      history.pushState({zentrix: true}, '');
      window.addEventListener('popstate', function() {
        ZX.push(12, 0, 0, 0);
        history.pushState({zentrix: true}, '');
      });
    },
  },

  zx_texture_load__deps: ['$ZX'],
  zx_texture_load: function(pathPtr, wPtr, hPtr) {
    var path = UTF8ToString(pathPtr);
    var img = ZX.images[path];
    if (img) {
      HEAP32[wPtr >> 2] = img.width;
      HEAP32[hPtr >> 2] = img.height;
      return ZX.newTexture(img, img.width, img.height);
    }
    // A picture still to come: its texture now, of its size, clear until its pixels arrive.
    var known = ZX.expected[path];
    if (!known || !known.width) return -1;
    var id = ZX.newTexture(null, known.width, known.height);
    var gl = ZX.gl;
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array(4));
    ZX.textures[id].pending = path;
    (ZX.pendingTextures[path] = ZX.pendingTextures[path] || []).push(id);
    HEAP32[wPtr >> 2] = known.width;
    HEAP32[hPtr >> 2] = known.height;
    return id;
  },
  zx_texture_white__deps: ['$ZX'],
  zx_texture_white: function() {
    var id = ZX.newTexture(null, 1, 1);
    var gl = ZX.gl;
    gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 1, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE, new Uint8Array([255, 255, 255, 255]));
    return id;
  },
  zx_texture_free__deps: ['$ZX'],
  zx_texture_free: function(id) {
    var t = ZX.textures[id];
    if (!t) return;
    delete ZX.textKeys[id];
    ZX.gl.deleteTexture(t.tex);
    ZX.textures[id] = null;
    ZX.freeIds.push(id);
  },
  zx_keep_frame__deps: ['$ZX'],
  zx_keep_frame: function(id) {
    var gl = ZX.gl;
    if (id < 0) id = ZX.newTexture(null, 720, 1280);
    gl.bindTexture(gl.TEXTURE_2D, ZX.textures[id].tex);
    // The canvas has no alpha of its own: the copy is RGB, wholly opaque.
    gl.copyTexImage2D(gl.TEXTURE_2D, 0, gl.RGB, 0, 0, 720, 1280, 0);
    return id;
  },
  zx_font_load__deps: ['$ZX'],
  zx_font_load: function(pathPtr, size) {
    var font = ZX.fontFamilies[UTF8ToString(pathPtr)];
    if (!font) return -1;
    var css = size + 'px "' + font.family + '"';
    var ascent, descent, lineSkip, m = font.metrics;
    if (m) {
      var scale = size / m.upem;
      ascent = Math.ceil(m.ascender * scale);
      descent = Math.ceil(m.descender * scale);  // below the line: zero or less
      lineSkip = Math.ceil((m.ascender - m.descender + m.lineGap) * scale);
    } else {
      ZX.textCtx.font = css;
      var t = ZX.textCtx.measureText('Hg');
      ascent = Math.ceil(t.fontBoundingBoxAscent);
      descent = -Math.ceil(t.fontBoundingBoxDescent);
      lineSkip = ascent - descent;
    }
    ZX.fonts.push({css: css, path: UTF8ToString(pathPtr), size: size, ascent: ascent, height: ascent - descent,
                   lineSkip: lineSkip});
    return ZX.fonts.length - 1;
  },
  zx_text_size__deps: ['$ZX'],
  zx_text_size: function(font, textPtr, wPtr, hPtr) {
    var f = ZX.fonts[font];
    var ctx = ZX.textCtx;
    ctx.font = f.css;
    HEAP32[wPtr >> 2] = Math.ceil(ctx.measureText(UTF8ToString(textPtr)).width);
    HEAP32[hPtr >> 2] = f.height;
  },
  zx_text_texture__deps: ['$ZX'],
  zx_text_texture: function(font, textPtr, align, wPtr, hPtr) {
    var f = ZX.fonts[font], text = UTF8ToString(textPtr);
    var key = ZX.textKey(f, align, text);
    var t = ZX.ahead[key];
    if (t) {
      // Made ahead: the same picture, already on the graphics card.
      delete ZX.ahead[key];
      ZX.aheadClaimed++;
    } else {
      t = ZX.makeText(f, text, align);
    }
    ZX.textKeys[t.id] = key;
    HEAP32[wPtr >> 2] = t.w;
    HEAP32[hPtr >> 2] = t.h;
    return t.id;
  },
  zx_frame_draw__deps: ['$ZX'],
  zx_frame_draw: function(vertPtr, count, runPtr, runCount, r, g, b) {
    var gl = ZX.gl;
    gl.clearColor(r / 255, g / 255, b / 255, 1);
    gl.clear(gl.COLOR_BUFFER_BIT);
    if (count === 0) return;
    gl.bindBuffer(gl.ARRAY_BUFFER, ZX.buffer);
    gl.bufferData(gl.ARRAY_BUFFER, HEAPF32.subarray(vertPtr >> 2, (vertPtr >> 2) + count * 9), gl.STREAM_DRAW);
    var runs = HEAP32.subarray(runPtr >> 2, (runPtr >> 2) + runCount * 3);
    for (var i = 0; i < runCount; i++) {
      var t = ZX.textures[runs[i * 3]];
      if (!t) continue;
      if (t.pending) { ZX.missingDraws++; ZX.missingPictures[t.pending] = true; continue; }
      gl.bindTexture(gl.TEXTURE_2D, t.tex);
      gl.drawArrays(gl.TRIANGLES, runs[i * 3 + 1], runs[i * 3 + 2]);
    }
  },
  zx_save_png__deps: ['$ZX'],
  zx_save_png: function(namePtr) {
    var name = UTF8ToString(namePtr);
    ZX.canvas.toBlob(function(blob) {
      if (!blob) return;
      var a = document.createElement('a');
      a.href = URL.createObjectURL(blob);
      a.download = name;
      a.click();
      setTimeout(function() { URL.revokeObjectURL(a.href); }, 10000);
    }, 'image/png');
    return 1;
  },

  zx_sound_load__deps: ['$ZX'],
  zx_sound_load: function(pathPtr) {
    var path = UTF8ToString(pathPtr);
    var id = ZX.soundsByPath[path];
    if (id !== undefined) return id;
    // A sound still to come: its id now, its samples when they arrive.
    if (!ZX.expected[path] || !ZX.audioContext()) return -1;
    id = ZX.soundsByPath[path] = ZX.sounds.length;
    ZX.sounds.push(null);
    return id;
  },
  zx_sound_halt__deps: ['$ZX'],
  zx_sound_halt: function(ch) {
    var c = ZX.channels[ch];
    if (!c) return;
    if (c.source) { try { c.source.stop(); } catch (e) {} c.source = null; }
    c.end = 0;
    c.waiting = -1;
  },
  zx_sound_play__deps: ['$ZX', 'zx_sound_halt'],
  zx_sound_play: function(ch, id, loop) {
    var ctx = ZX.audio, buf = ZX.sounds[id], c = ZX.channels[ch];
    if (!ctx || !c || id < 0 || id >= ZX.sounds.length) return;
    _zx_sound_halt(ch);
    if (!buf) {
      // Not here yet: a loop (the music) plays on this channel once it comes; a short sound is
      // left out.
      if (loop) { c.end = Infinity; c.waiting = id; }
      return;
    }
    c.end = loop ? Infinity : ZX.soundNow() + buf.duration;
    ZX.startSound(c, buf, loop);
  },
  zx_sound_busy__deps: ['$ZX'],
  zx_sound_busy: function(ch) {
    var c = ZX.channels[ch];
    return c && c.end > ZX.soundNow() ? 1 : 0;
  },
  zx_sound_volume__deps: ['$ZX'],
  zx_sound_volume: function(ch, v) {
    if (ch < 0 || ch >= 32) return;
    v = v > 0 ? Math.min(v, 1) : 0;
    ZX.volumes[ch] = v;
    var c = ZX.channels[ch];
    // At once, also for a sound playing now; a loop still to arrive starts through it too.
    if (c) c.gain.gain.value = v;
  },
  zx_sound_pause__deps: ['$ZX'],
  zx_sound_pause: function(paused) {
    paused = !!paused;
    if (paused === ZX.soundPaused) return;
    ZX.soundPaused = paused;
    if (paused) ZX.clockStopped = performance.now();
    else { ZX.clockBase += performance.now() - ZX.clockStopped; ZX.clockStopped = -1; }
    ZX.updateAudio();
  },

  zx_input_take__deps: ['$ZX'],
  zx_input_take: function(ptr, max) {
    if (ZX.events.length === 0) return 0;
    var n = Math.min(max, ZX.events.length / 4);
    HEAPF32.set(ZX.events.slice(0, n * 4), ptr >> 2);
    ZX.events.splice(0, n * 4);
    return n;
  },

  zx_take_redraw__deps: ['$ZX'],
  zx_take_redraw: function() {
    var asked = ZX.redraw;
    ZX.redraw = false;
    return asked ? 1 : 0;
  },

  zx_open_url: function(urlPtr) {
    var url = UTF8ToString(urlPtr);
    // Only the game's own web pages, never anything that runs on this page.
    if (!/^https?:\/\//i.test(url)) return;
    window.open(url, '_blank', 'noopener,noreferrer');
  },
  zx_vibrate: function(ms) {
    try { if (navigator.vibrate) navigator.vibrate(ms); } catch (e) {}
  },
  zx_keep_awake: function() {
    if (navigator.wakeLock && navigator.wakeLock.request) navigator.wakeLock.request('screen').catch(function() {});
  },

  zx_storage_restore__deps: ['$ZX'],
  zx_storage_restore: function(dirPtr) {
    var dir = UTF8ToString(dirPtr);
    try { FS.mkdir(dir); } catch (e) {}
    var store;
    try { store = window.localStorage; } catch (e) { store = null; }
    if (!store) { console.warn('zentrix: this browser keeps no storage: nothing will be saved'); return; }
    for (var i = 0; i < store.length; i++) {
      var key = store.key(i);
      if (key.indexOf(ZX.savePrefix) !== 0) continue;
      var name = key.substring(ZX.savePrefix.length);
      // A plain file name only: nothing stored can write anywhere but the save folder.
      if (!/^[A-Za-z0-9._-]+$/.test(name) || name === '.' || name === '..') continue;
      var text = store.getItem(key);
      var bytes = new Uint8Array(text.length);
      for (var j = 0; j < text.length; j++) bytes[j] = text.charCodeAt(j) & 255;
      FS.writeFile(dir + '/' + name, bytes);
    }
  },
  zx_storage_keep__deps: ['$ZX'],
  // 1 when the browser's storage holds the file as the folder does now, 0 when it refused it
  // (full, or turned off): the game then counts the write as failed and tries again.
  zx_storage_keep: function(pathPtr) {
    var path = UTF8ToString(pathPtr);
    var name = path.substring(path.lastIndexOf('/') + 1);
    if (!/^[A-Za-z0-9._-]+$/.test(name)) return 1;
    // A tab that no longer holds the save writes nothing: that write did not land.
    if (ZX.mayKeep && !ZX.mayKeep()) return 0;
    var key = ZX.savePrefix + name;
    try {
      if (!FS.analyzePath(path).exists) { window.localStorage.removeItem(key); return 1; }
      var bytes = FS.readFile(path);
      var text = '';
      for (var i = 0; i < bytes.length; i += 4096)
        text += String.fromCharCode.apply(null, bytes.subarray(i, Math.min(i + 4096, bytes.length)));
      window.localStorage.setItem(key, text);
      return 1;
    } catch (e) {
      return 0;
    }
  },
};

autoAddDeps(LibraryZentrix, '$ZX');
mergeInto(LibraryManager.library, LibraryZentrix);
