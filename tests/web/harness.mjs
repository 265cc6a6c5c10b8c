// What the browser tests and the measurement share: a static server for the built
// page, Chromium through playwright-core, the page's questions to the game, waits,
// and a small PNG reader for screenshots.
//
// Environment: SWATHE_WEB_DIR (the built page), SWATHE_NODE_MODULES (where
// playwright-core is), CHROMIUM (the browser; /usr/bin/chromium by default),
// SWATHE_WEB_SHOTS (a folder for the screenshots; optional).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import zlib from 'node:zlib';

export const webDir = process.env.SWATHE_WEB_DIR && path.resolve(process.env.SWATHE_WEB_DIR);
export const shots = process.env.SWATHE_WEB_SHOTS;
const require = createRequire(path.join(process.env.SWATHE_NODE_MODULES || '.', 'x.js'));
const { chromium } = require('playwright-core');

// The end panel shows the level under its won or its lost heading.
export const kEndLevels = ['UI/EndLayer/EndPanel/Window/Win/Level',
  'UI/EndLayer/EndPanel/Window/Fail/Level'];
export const kMenuLevel = 'UI/MenuPanel/Top/LevelRow/CurLevel/Text';

// ---- a static server for build/web/ ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream' };
let server;
export let origin;

// ---- the smallest PNG reader that reads Chromium's screenshots (8-bit RGB/RGBA) ----
export function decodePng(buf) {
  let pos = 8;
  let width = 0, height = 0, channels = 0;
  const idat = [];
  while (pos < buf.length) {
    const len = buf.readUInt32BE(pos);
    const type = buf.toString('ascii', pos + 4, pos + 8);
    const data = buf.subarray(pos + 8, pos + 8 + len);
    if (type === 'IHDR') {
      width = data.readUInt32BE(0);
      height = data.readUInt32BE(4);
      assert.equal(data[8], 8, 'screenshot bit depth');
      channels = { 2: 3, 6: 4 }[data[9]];
      assert.ok(channels, `screenshot colour type ${data[9]}`);
    } else if (type === 'IDAT') {
      idat.push(data);
    }
    pos += 12 + len;
  }
  const raw = zlib.inflateSync(Buffer.concat(idat));
  const stride = width * channels;
  const out = Buffer.alloc(stride * height);
  for (let y = 0; y < height; ++y) {
    const filter = raw[y * (stride + 1)];
    const line = raw.subarray(y * (stride + 1) + 1, (y + 1) * (stride + 1));
    for (let x = 0; x < stride; ++x) {
      const a = x >= channels ? out[y * stride + x - channels] : 0;
      const b = y > 0 ? out[(y - 1) * stride + x] : 0;
      const c = x >= channels && y > 0 ? out[(y - 1) * stride + x - channels] : 0;
      let v = line[x];
      if (filter === 1) v += a;
      else if (filter === 2) v += b;
      else if (filter === 3) v += (a + b) >> 1;
      else if (filter === 4) {
        const p = a + b - c;
        const pa = Math.abs(p - a), pb = Math.abs(p - b), pc = Math.abs(p - c);
        v += pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
      }
      out[y * stride + x] = v & 255;
    }
  }
  return { width, height, channels, pixels: out };
}

// How much a picture varies: distinct colours (coarsened) and the spread of brightness.
export function pictureStats(png) {
  const { pixels, channels } = png;
  const colours = new Set();
  let sum = 0, sum2 = 0, n = 0;
  for (let i = 0; i < pixels.length; i += channels) {
    const r = pixels[i], g = pixels[i + 1], b = pixels[i + 2];
    colours.add((r >> 3) << 10 | (g >> 3) << 5 | (b >> 3));
    const l = 0.299 * r + 0.587 * g + 0.114 * b;
    sum += l;
    sum2 += l * l;
    ++n;
  }
  const mean = sum / n;
  return { colours: colours.size, spread: Math.sqrt(Math.max(0, sum2 / n - mean * mean)) };
}

// ---- the page ----
export const ask = {
  state: (page) => page.evaluate(() => Module.ccall('swathe_state', 'string', [], [])),
  label: (page, p) => page.evaluate((q) => Module.ccall('swathe_label', 'string', ['string'],
    [q]), p),
  button: (page, h) => page.evaluate((q) => Module.ccall('swathe_button', 'string',
    ['string'], [q]), h),
  stored: (page, key) => page.evaluate((k) => Module.ccall('swathe_stored_int', 'number',
    ['string', 'number'], [k, -1]), key),
  endLevel: async (page) => (await ask.label(page, kEndLevels[0])) ||
    (await ask.label(page, kEndLevels[1])),
  synced: (page) => page.evaluate(() => Module.swatheFiles ? Module.swatheFiles.synced : 0),
  // "closed" or "open": the game's sound device.
  sound: (page) => page.evaluate(() => Module.ccall('swathe_sound', 'string', [], [])),
  // The page's audio context (SDL's): its state and clock, or state "none".
  audio: (page) => page.evaluate(() => {
    const c = Module.SDL2 && Module.SDL2.audioContext;
    return c ? { state: c.state, time: c.currentTime } : { state: 'none', time: 0 };
  }),
};

export const sleep = (ms) => new Promise((r) => setTimeout(r, ms));

// Errors the page logged (an abort, an exception out of the wasm or out of a routine).
export function pageErrors(page) {
  return page.log.filter((l) => /page error|Aborted|RuntimeError|ended by an exception/.test(l));
}

export async function waitFor(what, probe, timeoutMs) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

export async function waitState(page, wanted, timeoutMs) {
  let seen;
  await waitFor(`the game state "${wanted}"`, async () => {
    seen = await ask.state(page).catch((e) => 'no answer: ' + e.message);
    return seen === wanted;
  }, timeoutMs).catch((e) => assert.fail(`${e.message}; state "${seen}"`));
}

export async function openGame(context, query = '', viewport = null) {
  const page = await context.newPage();
  if (viewport) await page.setViewportSize(viewport);
  const log = [];
  page.on('console', (m) => log.push(m.text()));
  page.on('pageerror', (e) => log.push('page error: ' + e.message + '\n' + e.stack));
  page.log = log;
  await loadGame(page, query);
  return page;
}

// Loads the page in `page`'s tab and waits for the menu. A loaded machine compiles the
// wasm slowly: the limits are generous.
export async function loadGame(page, query = '') {
  await page.goto(`${origin}/index.html${query}`);
  await page.waitForFunction(() => document.body.dataset.state !== 'loading', null,
    { timeout: 180000 });
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'running',
    'the page boots: ' + page.log.join('\n'));
  await waitState(page, 'menu', 60000);
}

// The menu is ready once its start button takes a finger (the loading cover goes
// first): touch it until the race is on.
export async function touchStart(page) {
  await waitFor('a race started by touch', async () => {
    const where = await ask.button(page, 'ButtonStartGame');
    if (where) {
      const [x, y] = where.split(' ').map(Number);
      await page.touchscreen.tap(x, y);
    }
    await new Promise((r) => setTimeout(r, 300));
    return (await ask.state(page)) === 'race';
  }, 30000);
}

export async function shot(page, name) {
  const png = await page.screenshot();
  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, name), png);
  }
  return decodePng(png);
}

export let browser;

// Serves the page on a free port of this machine and starts the browser.
export async function start() {
  assert.ok(webDir && fs.existsSync(path.join(webDir, 'index.html')),
    'SWATHE_WEB_DIR names a built page');
  server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
    if (name === 'blank') {
      // A page of the same origin that does not start the game (to reach its IndexedDB).
      res.writeHead(200, { 'Content-Type': 'text/html' }).end('<!doctype html><title>-</title>');
      return;
    }
    const file = path.join(webDir, name || 'index.html');
    if (!file.startsWith(path.resolve(webDir)) || !fs.existsSync(file)) {
      res.writeHead(404).end();
      return;
    }
    res.writeHead(200, { 'Content-Type': types[path.extname(file)] || 'application/octet-stream' });
    fs.createReadStream(file).pipe(res);
  });
  await new Promise((r) => server.listen(0, '127.0.0.1', r));
  origin = `http://127.0.0.1:${server.address().port}`;
  browser = await chromium.launch({
    executablePath: process.env.CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args: ['--no-sandbox', '--use-angle=swiftshader', '--enable-unsafe-swiftshader',
      '--ignore-gpu-blocklist', '--autoplay-policy=user-gesture-required'],
  });
  return browser;
}

export async function stop() {
  if (browser) await browser.close();
  if (server) server.close();
}

export const phone = { viewport: { width: 720, height: 1280 }, deviceScaleFactor: 1,
  hasTouch: true, isMobile: true };

// Replaces the contents of a file the game keeps in IndexedDB (emscripten's IDBFS: one
// database per mounted folder, an object store FILE_DATA keyed by path) with `bytes`,
// from a same-origin page that does not run the game. Returns "replaced" or what
// was found instead.
export function replaceStoredFile(page, folder, file, bytes) {
  return page.evaluate(({ folder, file, bytes }) => new Promise((done, fail) => {
    const open = indexedDB.open(folder);
    open.onerror = () => fail(open.error);
    open.onsuccess = () => {
      const db = open.result;
      const tx = db.transaction('FILE_DATA', 'readwrite');
      const files = tx.objectStore('FILE_DATA');
      let result = 'replaced';
      const get = files.get(file);
      get.onsuccess = () => {
        const entry = get.result;
        if (!entry || !entry.contents) {
          const keys = files.getAllKeys();
          keys.onsuccess = () => { result = `no file ${file}; stored: ${keys.result.join(', ')}`; };
          return;
        }
        entry.contents = new Uint8Array(bytes);
        entry.timestamp = typeof entry.timestamp === 'number' ? Date.now() : new Date();
        files.put(entry, file);
      };
      tx.oncomplete = () => { db.close(); done(result); };
      tx.onerror = () => fail(tx.error);
    };
  }), { folder, file, bytes: Array.from(bytes) });
}
