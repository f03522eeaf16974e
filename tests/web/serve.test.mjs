// The page's server against what a network sends it: requests it cannot read, downloads cut
// short, links that lead out of its folder, and the compressed copies it offers. The server
// runs as its own process (as `./dev web` runs it) with a small file limit, so that a request
// that kills it or a file it leaves open shows; every request goes to 127.0.0.1.
//
//   cd tests/web && node --test serve.test.mjs
import {after, afterEach, before, beforeEach, describe, test} from 'node:test';
import assert from 'node:assert/strict';
import {spawn} from 'node:child_process';
import fs from 'node:fs';
import http from 'node:http';
import net from 'node:net';
import os from 'node:os';
import path from 'node:path';
import zlib from 'node:zlib';
import {fileURLToPath} from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
const kFileLimit = 64;  // the server's limit of open files: leaks reach it within the loops below

const sleep = ms => new Promise(resolve => setTimeout(resolve, ms));

// One request; the status, headers and whole body (as received, not decoded).
function get(port, target, headers = {}) {
  return new Promise((resolve, reject) => {
    const req = http.request({host: '127.0.0.1', port, path: target, headers, agent: false}, res => {
      const parts = [];
      res.on('data', d => parts.push(d));
      res.on('end', () => resolve({status: res.statusCode, headers: res.headers, body: Buffer.concat(parts)}));
      res.on('error', reject);
    });
    req.on('error', reject);
    req.setTimeout(20000, () => req.destroy(new Error(`no answer to ${target}`)));
    req.end();
  });
}

// A raw request line, for paths no client library would send; the first line of the answer
// ('' when the connection closed without one).
function rawRequest(port, line) {
  return new Promise(resolve => {
    const s = net.connect(port, '127.0.0.1');
    let got = '';
    s.on('data', d => { got += d; });
    s.on('close', () => resolve(got.split('\r\n')[0]));
    s.on('error', () => {});
    s.setTimeout(20000, () => s.destroy());
    // Written, not ended: a client that half-closes may lose the answer.
    s.write(`${line}\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n`);
  });
}

// Starts a download of `target` and goes away after its first bytes.
function cutDownload(port, target) {
  return new Promise(resolve => {
    const req = http.get({host: '127.0.0.1', port, path: target, agent: false}, res => {
      res.once('data', () => { req.destroy(); resolve(res.statusCode); });
      res.on('error', () => {});
      res.on('end', () => resolve(res.statusCode));
    });
    req.on('error', () => resolve(0));
    req.setTimeout(20000, () => req.destroy());
  });
}

function openFiles(pid) {
  return fs.readdirSync(`/proc/${pid}/fd`).length;
}

describe('the page\'s server', () => {
  let tmp, dir, child, port, exited = null;
  const big = Buffer.alloc(8 << 20);  // large enough that no socket takes it in one go
  const page = Buffer.from('<!doctype html><title>ZENTRIX</title>' + 'stars '.repeat(2000));

  before(async () => {
    tmp = fs.mkdtempSync(path.join(os.tmpdir(), 'zentrix-serve-'));
    dir = path.join(tmp, 'site');
    fs.mkdirSync(path.join(dir, 'sub'), {recursive: true});
    for (let i = 0; i < big.length; i++) big[i] = (i * 2654435761) >>> 24;
    fs.writeFileSync(path.join(dir, 'big.data'), big);
    fs.writeFileSync(path.join(dir, 'index.html'), page);
    fs.writeFileSync(path.join(dir, 'index.html.gz'), zlib.gzipSync(page));
    fs.writeFileSync(path.join(dir, 'index.html.br'), zlib.brotliCompressSync(page));
    fs.writeFileSync(path.join(dir, 'sub', 'inside.txt'), 'inside');
    // Outside the served folder: never served, whatever link leads there.
    fs.writeFileSync(path.join(tmp, 'secret.txt'), 'the secret outside');
    fs.mkdirSync(path.join(tmp, 'outdir'));
    fs.writeFileSync(path.join(tmp, 'outdir', 'secret.txt'), 'the secret outside');
    fs.symlinkSync(path.join(tmp, 'secret.txt'), path.join(dir, 'link-out.txt'));
    fs.symlinkSync(path.join(tmp, 'outdir'), path.join(dir, 'dir-out'));
    fs.symlinkSync('/etc/passwd', path.join(dir, 'passwd'));
    fs.symlinkSync(path.join(tmp, 'secret.txt'), path.join(dir, 'index2.html.gz'));
    fs.writeFileSync(path.join(dir, 'index2.html'), 'the page itself');

  });

  // A server of its own for each case, so that one that kills it leaves the others standing.
  beforeEach(async () => {
    exited = null;
    child = spawn('sh', ['-c', `ulimit -n ${kFileLimit} && exec node serve.mjs "$0" 0 127.0.0.1`, dir],
                  {cwd: here, stdio: ['ignore', 'pipe', 'pipe']});
    const me = child;
    child.on('exit', (code, signal) => { if (child === me) exited = {code, signal}; });
    let out = '', err = '';
    child.stderr.on('data', d => { err += d; });
    port = await new Promise((resolve, reject) => {
      child.stdout.on('data', d => {
        out += d;
        const m = out.match(/127\.0\.0\.1:(\d+)\//);
        if (m) resolve(Number(m[1]));
      });
      child.on('exit', () => reject(new Error(`the server did not start: ${err}`)));
    });
  });

  afterEach(() => {
    if (child && !exited) child.kill();
  });

  after(() => {
    fs.rmSync(tmp, {recursive: true, force: true});
  });

  // Every case ends by asking for a page: the server must still answer it.
  async function stillServes(after) {
    assert.equal(exited, null, `the server died after ${after}`);
    const r = await get(port, '/sub/inside.txt');
    assert.equal(r.status, 200, `the server stopped serving after ${after}`);
    assert.equal(r.body.toString(), 'inside');
  }

  test('requests it cannot read are refused and it goes on', async () => {
    const cases = [
      ['GET /index.html%00 HTTP/1.1', /^HTTP\/1\.1 4\d\d/],
      ['GET /%00 HTTP/1.1', /^HTTP\/1\.1 4\d\d/],
      ['GET /sub%00/inside.txt HTTP/1.1', /^HTTP\/1\.1 4\d\d/],
      ['GET /%E0%A4%A HTTP/1.1', /^HTTP\/1\.1 400/],
      ['GET /../../../../etc/passwd HTTP/1.1', /^HTTP\/1\.1 40[34]/],
      ['GET /%2e%2e/%2e%2e/etc/passwd HTTP/1.1', /^HTTP\/1\.1 40[34]/],
      ['GET /' + 'a'.repeat(5000) + ' HTTP/1.1', /^HTTP\/1\.1 4\d\d/],
      ['GET /sub HTTP/1.1', /^HTTP\/1\.1 404/],
      ['DELETE /index.html HTTP/1.1', /^HTTP\/1\.1 405/],
      ['NOT A REQUEST', /^(HTTP\/1\.1 400 .*|)$/],
    ];
    for (const [line, expected] of cases) {
      const status = await rawRequest(port, line);
      assert.match(status, expected, `${line.slice(0, 60)} was answered ${JSON.stringify(status)}`);
      await stillServes(line.slice(0, 60));
    }
  });

  test('downloads cut short close their files, and it serves on after them', async () => {
    const before = openFiles(child.pid);
    // Several times the file limit: every file left open would stop the server long before.
    for (let round = 0; round < 6; round++) {
      await Promise.all(Array.from({length: 50}, () => cutDownload(port, '/big.data')));
    }
    await stillServes('300 cut downloads');
    // The server notices each departure on its own time: wait (bounded) for it to settle.
    let now = openFiles(child.pid);
    for (let i = 0; i < 200 && now > before + 2; i++) {
      await sleep(50);
      now = openFiles(child.pid);
    }
    assert.ok(now <= before + 2, `${now - before} more files are open than before 300 cut downloads`);
    // And a whole download after them is whole.
    const r = await get(port, '/big.data');
    assert.equal(r.status, 200);
    assert.ok(r.body.equals(big), 'the file came back different');
  });

  test('nothing outside its folder is served, whatever link leads there', async () => {
    for (const target of ['/link-out.txt', '/dir-out/secret.txt', '/passwd', '/dir-out/']) {
      const r = await get(port, target);
      assert.notEqual(r.status, 200, `${target} was served`);
      assert.ok(!r.body.toString().includes('secret') && !r.body.toString().includes('root:'),
                `${target} gave away what lies outside`);
    }
    // A compressed copy that is a link out is not sent either: the file itself is.
    const r = await get(port, '/index2.html', {'Accept-Encoding': 'gzip'});
    assert.equal(r.status, 200);
    assert.equal(r.headers['content-encoding'], undefined);
    assert.equal(r.body.toString(), 'the page itself');
    await stillServes('links out of the folder');
  });

  test('a compressed copy goes to a browser that takes it, the file itself to others', async () => {
    const cases = [
      ['br, gzip', 'br'],
      ['gzip, deflate, br', 'br'],
      ['gzip', 'gzip'],
      ['br;q=0, gzip', 'gzip'],
      ['gzip;q=0', undefined],
      ['', undefined],
      ['identity', undefined],
    ];
    for (const [accept, coding] of cases) {
      const r = await get(port, '/index.html', accept ? {'Accept-Encoding': accept} : {});
      assert.equal(r.status, 200, accept);
      assert.equal(r.headers['content-encoding'], coding, `Accept-Encoding: ${accept}`);
      assert.equal(Number(r.headers['content-length']), r.body.length, `Accept-Encoding: ${accept}`);
      assert.match(String(r.headers.vary), /accept-encoding/i);
      const body = coding === 'br' ? zlib.brotliDecompressSync(r.body)
                 : coding === 'gzip' ? zlib.gunzipSync(r.body) : r.body;
      assert.ok(body.equals(page), `Accept-Encoding: ${accept} gave another page`);
      if (coding) assert.ok(r.body.length < page.length / 4, `${coding} sent ${r.body.length} bytes`);
    }
    assert.equal((await get(port, '/')).body.toString(), page.toString(), 'the folder is its index.html');
  });

  test('a compressed copy older than its file is not sent: the file changed after the build', async () => {
    const name = path.join(dir, 'late.html');
    const late = Buffer.from('<!doctype html><title>late</title>' + 'comets '.repeat(2000));
    fs.writeFileSync(name + '.br', zlib.brotliCompressSync(Buffer.from('<title>the old page</title>')));
    fs.writeFileSync(name + '.gz', zlib.gzipSync(Buffer.from('<title>the old page</title>')));
    fs.writeFileSync(name, late);
    const later = new Date(Date.now() + 5000);
    fs.utimesSync(name, later, later);
    const r = await get(port, '/late.html', {'Accept-Encoding': 'br, gzip'});
    assert.equal(r.status, 200);
    assert.equal(r.headers['content-encoding'], undefined, 'a stale compressed copy was sent');
    assert.ok(r.body.equals(late), 'the page sent is not the file as it is now');
  });
});
