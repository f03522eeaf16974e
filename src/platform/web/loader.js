// The page's loader, inlined into index.html by the build (with ZENTRIX_PACKAGES, the table of
// the packages beside the page: tools/assetgen/web.py). It runs before the game's script
// arrives: it fetches the game's code and the first package itself, moving the progress bar
// with every byte received, and hands them to the runtime. After the game's first frame it
// fetches the other packages one after another in the background; a screen that needs one
// that has not arrived waits for it behind the same bar (page.js asks waitingFor() each frame).
//
// A file that fails its check (not the size this page expects, code the runtime cannot
// compile, a script that does not run) is said on the console, its copy in the service
// worker's cache is dropped (that cache only: the save is in the page's storage and stays) and
// it is fetched again from the network, a few times at most. If no good copy comes, the page
// says so in words, and nothing the loading does afterwards covers that.
(function() {
  var config = window.ZENTRIX_PACKAGES;
  var box = document.getElementById('loading');
  var fill = document.getElementById('loading-fill');
  var label = document.getElementById('loading-text');
  var packages = {};  // name -> {bytes, received, arrived, ready, files}
  config.packages.forEach(function(p) {
    packages[p.name] = {bytes: p.bytes, received: 0, arrived: false, ready: false, files: p.files};
  });
  var code = {script: 0, wasm: 0};
  var shown = null;  // the package names the bar stands for, or null while it is hidden
  var failed = false;
  // A file that fails its check is asked for this many times in all; the third try and those
  // after it wait a little first (a server being updated may have the whole file by then).
  var kTries = 3, kRetryMs = 1500;

  function show(names) {
    shown = names;
    box.style.display = 'flex';
    draw();
  }
  function draw() {
    if (!shown || failed) return;  // once the page has said what went wrong, that stays
    var got = 0, total = 0;
    shown.forEach(function(n) {
      if (n === 'code') {
        got += code.script + code.wasm;
        total += config.script.bytes + config.wasm.bytes;
      } else {
        var p = packages[n];
        // Bytes in hand are not pictures yet: the last hundredth waits for them to be ready.
        got += p.ready ? p.bytes : Math.min(p.received, p.bytes * 0.99);
        total += p.bytes;
      }
    });
    var f = total > 0 ? Math.min(1, got / total) : 1;
    fill.style.width = (100 * f).toFixed(1) + '%';
    label.textContent = Math.floor(100 * f) + ' %';
  }
  // The first thing that went wrong is what the page says, in place of the bar, for good: what
  // failed, why, what to do (by default: the save is kept, check the connection; index.html)
  // and a button to try again.
  var why = document.getElementById('loading-why');
  var advice = document.getElementById('loading-advice');
  function fail(what, detail, todo) {
    console.error('zentrix: ' + what + ': ' + detail);
    if (failed) return;
    failed = true;
    label.textContent = what;
    if (why) why.textContent = detail;
    if (advice && todo) advice.textContent = todo;
    box.classList.add('failed');
    box.setAttribute('role', 'alert');
  }
  function cannotLoad(e) { fail('The game could not be loaded', e.message); }
  var again = document.getElementById('loading-again');
  if (again) again.addEventListener('click', function() { location.reload(); });

  function later(ms) {
    return new Promise(function(resolve) { setTimeout(resolve, ms); });
  }

  // Drops the service worker's copies of these files (a start that found one bad), so that they
  // come from the network next; the worker keeps them again once they come whole. Only the
  // worker's cache is touched. A page no worker serves has no such copy.
  function dropCached(names) {
    var worker = navigator.serviceWorker && navigator.serviceWorker.controller;
    if (!worker) return Promise.resolve();
    return new Promise(function(resolve) {
      var channel = new MessageChannel();
      channel.port1.onmessage = function() { resolve(); };
      worker.postMessage({zentrix: 'drop', names: names}, [channel.port2]);
      // A worker that does not answer: the network is asked all the same.
      setTimeout(resolve, 5000);
    });
  }

  // The whole of `name`, `expected` bytes, reporting each part received; `fresh` passes by the
  // browser's own cache. What went wrong is said of the file, in words.
  function fetchBytes(name, expected, received, fresh) {
    var said = null;
    var problem = function(text) { said = new Error(text); return said; };
    return fetch(name, fresh ? {cache: 'reload'} : {}).then(function(res) {
      if (!res.ok) throw problem(name + ' answered ' + res.status);
      if (!res.body || !res.body.getReader) {
        return res.arrayBuffer().then(function(b) {
          if (b.byteLength !== expected) throw problem(name + ' came with ' + b.byteLength + ' bytes of ' + expected);
          received(b.byteLength);
          return new Uint8Array(b);
        });
      }
      var reader = res.body.getReader(), out = new Uint8Array(expected), got = 0;
      function pump() {
        return reader.read().then(function(r) {
          if (r.done) {
            if (got !== expected) throw problem(name + ' came with ' + got + ' bytes of ' + expected);
            return out;
          }
          if (got + r.value.length > expected) {
            reader.cancel().catch(function() {});
            throw problem(name + ' is larger than this page expects (' + expected + ' bytes)');
          }
          out.set(r.value, got);
          got += r.value.length;
          received(got);
          return pump();
        });
      }
      return pump();
    }).catch(function(e) {
      if (e === said) throw e;
      throw new Error(name + ' did not come whole (' + e.message + ')');
    });
  }

  // Runs `attempt(fresh)` until it gives what `name` should be: a try that fails drops the
  // worker's copy of `name` and the next comes from the network, kTries in all.
  function checked(name, attempt) {
    var tries = 0;
    function one() {
      tries++;
      return attempt(tries > 1).catch(function(e) {
        if (tries >= kTries) throw e;
        console.warn('zentrix: ' + e.message + '; fetching it again');
        return dropCached([name]).then(function() { return later(tries > 1 ? kRetryMs : 0); }).then(one);
      });
    }
    return one();
  }

  function fetchPackage(name) {
    var p = packages[name];
    return checked(name, function(fresh) {
      return fetchBytes(name, p.bytes, function(n) { p.received = n; draw(); }, fresh);
    }).then(function(bytes) {
      p.arrived = true;
      return p.files.map(function(f) {
        return {path: f.path, width: f.width || 0, height: f.height || 0,
                bytes: bytes.subarray(f.offset, f.offset + f.length)};
      });
    });
  }

  show(['code', config.packages[0].name]);
  // The game's code, compiled as soon as it is here: a copy the runtime cannot compile is no
  // better than a cut one.
  var wasm = checked(config.wasm.name, function(fresh) {
    return fetchBytes(config.wasm.name, config.wasm.bytes, function(n) { code.wasm = n; draw(); }, fresh)
      .then(function(bytes) {
        return WebAssembly.compile(bytes).catch(function(e) {
          throw new Error(config.wasm.name + ' came damaged (' + e.message + ')');
        });
      });
  });
  var first = fetchPackage(config.packages[0].name);
  wasm.catch(cannotLoad);
  first.catch(cannotLoad);

  // The runtime takes the code compiled here instead of fetching it again.
  window.Module = {
    instantiateWasm: function(imports, receive) {
      wasm.then(function(module) {
        return WebAssembly.instantiate(module, imports).then(function(instance) { receive(instance, module); },
          function(e) { fail('The game could not start', e.message); });
      }, function() {});  // the code that never came is told above
      return {};
    },
  };
  // The game's script; one that came cut does not run (its page part, page.js, sets
  // window.zentrix as it runs).
  var scriptTries = 0;
  function loadScript() {
    scriptTries++;
    var script = document.createElement('script');
    script.src = config.script.name;
    var retry = function(why) {
      script.remove();
      if (scriptTries >= kTries) { cannotLoad(new Error(why)); return; }
      console.warn('zentrix: ' + why + '; fetching it again');
      dropCached([config.script.name]).then(function() { return later(scriptTries > 1 ? kRetryMs : 0); })
        .then(loadScript);
    };
    script.onload = function() {
      if (!window.zentrix) { retry(config.script.name + ' came damaged'); return; }
      code.script = config.script.bytes;
      draw();
    };
    script.onerror = function() { retry(config.script.name + ' did not come'); };
    document.body.appendChild(script);
  }
  loadScript();

  var rest = null;
  window.ZENTRIX_LOADER = {
    first: first,
    // Every file of every package that this page will have, with a picture's size.
    files: function() {
      var out = {};
      config.packages.forEach(function(p) {
        p.files.forEach(function(f) { out[f.path] = {width: f.width || 0, height: f.height || 0}; });
      });
      return out;
    },
    // A package's files are ready to draw and play.
    done: function(name) {
      packages[name].ready = true;
      draw();
    },
    // The other packages, one after another; `receive(name, files)` makes them ready.
    fetchRest: function(receive) {
      if (rest) return rest;
      var chain = Promise.resolve();
      config.packages.slice(1).forEach(function(p) {
        chain = chain.then(function() { return fetchPackage(p.name); }).then(function(files) {
          receive(p.name, files).then(function() { window.ZENTRIX_LOADER.done(p.name); },
                                      function(e) { fail('The game could not read its files', String(e)); });
        });
      });
      rest = chain.catch(cannotLoad);
      return rest;
    },
    // The packages the room needs that are not ready yet.
    waitingFor: function(room) {
      var need = config.rooms[room] || config.every_room;
      return need.filter(function(n) { return !packages[n].ready; });
    },
    // The bar over the game while a screen waits for these packages; none hides it.
    // After a failure the bar's place holds what went wrong, shown whenever a screen waits.
    wait: function(names) {
      if (failed) {
        if (names && names.length) box.style.display = 'flex';
        return;
      }
      if (!names || !names.length) {
        if (shown) { shown = null; box.style.display = 'none'; }
        return;
      }
      if (!shown || shown.join() !== names.join()) show(names);
    },
    // The game could not start (page.js): said as the loading's own failures are, on the screen.
    fail: function(what, detail, todo) {
      fail(what, detail, todo);
      box.style.display = 'flex';
    },
    // For tests and the benchmark.
    report: function() {
      var out = {};
      Object.keys(packages).forEach(function(n) {
        var p = packages[n];
        out[n] = {bytes: p.bytes, received: p.received, arrived: p.arrived, ready: p.ready};
      });
      return {packages: out, showing: shown ? shown.slice() : null, failed: failed};
    },
  };
})();
