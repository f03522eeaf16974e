// Serves the browser build's folder over HTTP: `node serve.mjs DIR [PORT] [HOST]`. Only regular
// files inside DIR are served (a link that leads out of it is refused); the browser's own cache
// never keeps them (the page's service worker keeps its copy of a build and takes a new one at
// the next start: see docs/browser.md). A file with a compressed copy beside it
// (NAME.br, NAME.gz, made by the build) is sent compressed to a browser that accepts it.
//
// Whatever a request holds, the server answers it or drops it and goes on: a file it opened is
// closed when the answer ends, however it ends (the client gone mid-download too), and running
// out of files answers 503 instead of stopping.
import http from 'node:http';
import fs from 'node:fs';
import path from 'node:path';
import {pipeline} from 'node:stream';

const types = {
  '.html': 'text/html; charset=utf-8', '.js': 'text/javascript; charset=utf-8',
  '.wasm': 'application/wasm', '.data': 'application/octet-stream', '.png': 'image/png',
  '.webmanifest': 'application/manifest+json', '.json': 'application/json', '.ttf': 'font/ttf',
  '.txt': 'text/plain; charset=utf-8', '.webp': 'image/webp', '.svg': 'image/svg+xml',
  '.ogg': 'audio/ogg', '.woff2': 'font/woff2',
};

// The encodings the client takes, from its Accept-Encoding ("br;q=0" refuses br).
export function acceptedEncodings(header) {
  const out = new Set();
  for (const part of String(header || '').split(',')) {
    const [name, ...params] = part.trim().toLowerCase().split(';');
    if (!name) continue;
    const q = params.map(p => p.trim()).find(p => p.startsWith('q='));
    if (q !== undefined && !(Number(q.slice(2)) > 0)) continue;
    out.add(name);
  }
  return out;
}

// Opens `file` if it is a regular file inside `root` once every link is followed; the open
// handle and its size, or null.
async function openInside(root, file) {
  let real;
  try {
    real = await fs.promises.realpath(file);
  } catch {
    return null;
  }
  if (!real.startsWith(root + path.sep)) return null;
  let handle;
  try {
    handle = await fs.promises.open(real, fs.constants.O_RDONLY | fs.constants.O_NOFOLLOW);
  } catch (e) {
    if (e.code === 'EMFILE' || e.code === 'ENFILE') throw e;
    return null;
  }
  try {
    const st = await handle.stat();
    if (st.isFile()) return {handle, size: st.size, mtimeMs: st.mtimeMs};
  } catch {}
  await handle.close().catch(() => {});
  return null;
}

async function answer(root, req, res) {
  if (req.method !== 'GET' && req.method !== 'HEAD') {
    res.writeHead(405, {Allow: 'GET, HEAD'}).end();
    return;
  }
  let name;
  try {
    name = decodeURIComponent(new URL(req.url, 'http://x').pathname);
  } catch {
    res.writeHead(400).end();
    return;
  }
  if (name.includes('\0') || name.length > 1024) {
    res.writeHead(400).end();
    return;
  }
  if (name.endsWith('/')) name += 'index.html';
  const file = path.resolve(root, '.' + name);
  if (!file.startsWith(root + path.sep)) {
    res.writeHead(403).end();
    return;
  }
  const plain = await openInside(root, file);
  if (!plain) {
    res.writeHead(404, {'Content-Type': 'text/plain'}).end('not found');
    return;
  }
  // A compressed copy older than its file (the file changed after the build) is not sent.
  const accepted = acceptedEncodings(req.headers['accept-encoding']);
  let opened = plain, encoding = null;
  for (const [coding, suffix] of [['br', '.br'], ['gzip', '.gz']]) {
    if (!accepted.has(coding)) continue;
    const copy = await openInside(root, file + suffix);
    if (copy && copy.mtimeMs >= plain.mtimeMs) {
      await plain.handle.close().catch(() => {});
      opened = copy;
      encoding = coding;
      break;
    }
    if (copy) await copy.handle.close().catch(() => {});
  }
  const headers = {
    'Content-Type': types[path.extname(file)] || 'application/octet-stream',
    'Content-Length': opened.size,
    'Cache-Control': 'no-store',
    'Vary': 'Accept-Encoding',
  };
  if (encoding) headers['Content-Encoding'] = encoding;
  if (req.method === 'HEAD' || res.destroyed) {
    await opened.handle.close().catch(() => {});
    res.writeHead(200, headers).end();
    return;
  }
  res.writeHead(200, headers);
  // The stream owns the handle and closes it when it ends; pipeline ends it as soon as the
  // answer fails or the client goes away.
  const stream = opened.handle.createReadStream({autoClose: true});
  pipeline(stream, res, () => {});
}

export function serve(dir, port = 0, host = '127.0.0.1') {
  const root = fs.realpathSync(dir);
  const server = http.createServer((req, res) => {
    answer(root, req, res).catch(e => {
      const busy = e && (e.code === 'EMFILE' || e.code === 'ENFILE');
      if (!res.headersSent) res.writeHead(busy ? 503 : 500, {'Retry-After': '1'}).end();
      else res.destroy();
    });
  });
  // A request the parser cannot read is dropped, never thrown.
  server.on('clientError', (err, socket) => {
    if (socket.writable && !socket.destroyed) socket.end('HTTP/1.1 400 Bad Request\r\n\r\n');
    else socket.destroy();
  });
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(port, host, () => {
      server.off('error', reject);
      // A socket that fails (at the file limit, a reset) costs that connection, not the server.
      server.on('error', e => console.error(`serve: ${e.message}`));
      resolve(server);
    });
  });
}

if (import.meta.url === `file://${process.argv[1]}`) {
  const [dir = '.', port = '8080', host = '127.0.0.1'] = process.argv.slice(2);
  const server = await serve(dir, Number(port), host);
  const {port: p} = server.address();
  console.log(`ZENTRIX is served on http://${host === '0.0.0.0' ? '<this machine>' : host}:${p}/ (Ctrl+C stops it)`);
}
