// The page's loader, inlined into index.html by the build (with ZENTRIX_PACKAGES, the table of
// the packages beside the page: tools/assetgen/web.py). It runs before the game's script
// arrives: it fetches the game's code and the first package itself, moving the progress bar
// with every byte received, and hands them to the runtime. After the game's first frame it
// fetches the other packages one after another in the background; a screen that needs one
// that has not arrived waits for it behind the same bar (page.js asks waitingFor() each frame).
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

  function show(names) {
    shown = names;
    box.style.display = 'flex';
    draw();
  }
  function draw() {
    if (!shown) return;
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
  function fail(message) {
    failed = true;
    label.textContent = message;
    box.classList.add('failed');
    console.error('zentrix: ' + message);
  }

  // The whole of `name`, `expected` bytes, reporting each part received.
  function fetchBytes(name, expected, received) {
    return fetch(name).then(function(res) {
      if (!res.ok) throw new Error(name + ' answered ' + res.status);
      if (!res.body || !res.body.getReader) {
        return res.arrayBuffer().then(function(b) { received(b.byteLength); return new Uint8Array(b); });
      }
      var reader = res.body.getReader(), out = new Uint8Array(expected), got = 0;
      function pump() {
        return reader.read().then(function(r) {
          if (r.done) {
            if (got !== expected) throw new Error(name + ' came with ' + got + ' bytes of ' + expected);
            return out;
          }
          if (got + r.value.length > expected) throw new Error(name + ' is larger than this page expects');
          out.set(r.value, got);
          got += r.value.length;
          received(got);
          return pump();
        });
      }
      return pump();
    });
  }

  function fetchPackage(name) {
    var p = packages[name];
    return fetchBytes(name, p.bytes, function(n) { p.received = n; draw(); }).then(function(bytes) {
      p.arrived = true;
      return p.files.map(function(f) {
        return {path: f.path, width: f.width || 0, height: f.height || 0,
                bytes: bytes.subarray(f.offset, f.offset + f.length)};
      });
    });
  }

  show(['code', config.packages[0].name]);
  var wasm = fetchBytes(config.wasm.name, config.wasm.bytes, function(n) { code.wasm = n; draw(); });
  var first = fetchPackage(config.packages[0].name);
  wasm.catch(function(e) { fail('the game could not be loaded: ' + e.message); });
  first.catch(function(e) { fail('the game\'s pictures could not be loaded: ' + e.message); });

  // The runtime takes the code fetched here instead of fetching it again.
  window.Module = {
    instantiateWasm: function(imports, receive) {
      wasm.then(function(bytes) { return WebAssembly.instantiate(bytes, imports); })
        .then(function(r) { receive(r.instance, r.module); },
              function(e) { fail('the game could not start: ' + e.message); });
      return {};
    },
  };
  var script = document.createElement('script');
  script.src = config.script.name;
  script.onload = function() { code.script = config.script.bytes; draw(); };
  script.onerror = function() { fail('the game could not be loaded: ' + config.script.name); };
  document.body.appendChild(script);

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
                                      function(e) { fail('the game\'s files could not be read: ' + e); });
        });
      });
      rest = chain.catch(function(e) { fail('the game\'s pictures could not be loaded: ' + e.message); });
      return rest;
    },
    // The packages the room needs that are not ready yet.
    waitingFor: function(room) {
      var need = config.rooms[room] || config.every_room;
      return need.filter(function(n) { return !packages[n].ready; });
    },
    // The bar over the game while a screen waits for these packages; none hides it.
    wait: function(names) {
      if (failed) return;
      if (!names || !names.length) {
        if (shown) { shown = null; box.style.display = 'none'; }
        return;
      }
      if (!shown || shown.join() !== names.join()) show(names);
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
