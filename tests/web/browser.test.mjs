// The browser build in a phone-shaped headless Chromium (720x1280, touch): the page
// boots, a finger on the start button starts a race, the race draws a real picture
// and ends, and the level the end panel showed is the one stored after a reload and
// after the tab is closed and opened again.
//
// Run through `scripts/web --test` (it builds build/web/ and provides Chromium and
// playwright-core). Environment: SWATHE_WEB_DIR (the built page), SWATHE_NODE_MODULES
// (where playwright-core is), CHROMIUM (the browser; /usr/bin/chromium by default),
// SWATHE_WEB_SHOTS (a folder for the screenshots; optional).
import assert from 'node:assert/strict';
import fs from 'node:fs';
import http from 'node:http';
import { createRequire } from 'node:module';
import path from 'node:path';
import { after, before, test } from 'node:test';
import zlib from 'node:zlib';

const webDir = process.env.SWATHE_WEB_DIR && path.resolve(process.env.SWATHE_WEB_DIR);
const shots = process.env.SWATHE_WEB_SHOTS;
const require = createRequire(path.join(process.env.SWATHE_NODE_MODULES || '.', 'x.js'));
const { chromium } = require('playwright-core');

// The end panel shows the level under its won or its lost heading.
const kEndLevels = ['UI/EndLayer/EndPanel/Window/Win/Level',
  'UI/EndLayer/EndPanel/Window/Fail/Level'];
const kMenuLevel = 'UI/MenuPanel/Top/LevelRow/CurLevel/Text';

// ---- a static server for build/web/ ----
const types = { '.html': 'text/html', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.data': 'application/octet-stream' };
let server;
let origin;

// ---- the smallest PNG reader that reads Chromium's screenshots (8-bit RGB/RGBA) ----
function decodePng(buf) {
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
function pictureStats(png) {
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
const ask = {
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
};

async function waitFor(what, probe, timeoutMs) {
  const end = Date.now() + timeoutMs;
  let last;
  for (;;) {
    last = await probe();
    if (last) return last;
    if (Date.now() > end) assert.fail(`timed out waiting for ${what} (last: ${last})`);
    await new Promise((r) => setTimeout(r, 200));
  }
}

async function waitState(page, wanted, timeoutMs) {
  let seen;
  await waitFor(`the game state "${wanted}"`, async () => {
    seen = await ask.state(page).catch((e) => 'no answer: ' + e.message);
    return seen === wanted;
  }, timeoutMs).catch((e) => assert.fail(`${e.message}; state "${seen}"`));
}

async function openGame(context, query = '', viewport = null) {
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
async function loadGame(page, query = '') {
  await page.goto(`${origin}/index.html${query}`);
  await page.waitForFunction(() => document.body.dataset.state !== 'loading', null,
    { timeout: 180000 });
  assert.equal(await page.evaluate(() => document.body.dataset.state), 'running',
    'the page boots: ' + page.log.join('\n'));
  await waitState(page, 'menu', 60000);
}

// The menu is ready once its start button takes a finger (the loading cover goes
// first): touch it until the race is on.
async function touchStart(page) {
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

async function shot(page, name) {
  const png = await page.screenshot();
  if (shots) {
    fs.mkdirSync(shots, { recursive: true });
    fs.writeFileSync(path.join(shots, name), png);
  }
  return decodePng(png);
}

let browser;
before(async () => {
  assert.ok(webDir && fs.existsSync(path.join(webDir, 'index.html')),
    'SWATHE_WEB_DIR names a built page');
  server = http.createServer((req, res) => {
    const name = decodeURIComponent(new URL(req.url, 'http://x').pathname).replace(/^\/+/, '');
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
});

after(async () => {
  if (browser) await browser.close();
  if (server) server.close();
});

const phone = { viewport: { width: 720, height: 1280 }, deviceScaleFactor: 1, hasTouch: true,
  isMobile: true };

test('a touched race plays, ends, and its level is what is stored after a reload', async () => {
  const context = await browser.newContext(phone);
  let page = await openGame(context, '?arg=--seed&arg=7');
  await shot(page, 'menu.png');
  assert.equal(await ask.label(page, kMenuLevel), '1', 'a fresh store starts at level 1');

  await touchStart(page);
  await new Promise((r) => setTimeout(r, 1500));
  const race = await shot(page, 'race.png');
  const stats = pictureStats(race);
  assert.ok(stats.colours > 200 && stats.spread > 12,
    `the race is a picture, not a flat screen (${JSON.stringify(stats)})`);

  // Left alone, the vehicle leaves the road soon: the race is lost, the level stays.
  await waitState(page, 'over', 120000);
  const endLevel = await waitFor('the end panel\'s level', () => ask.endLevel(page), 10000);
  await shot(page, 'end-lost.png');
  assert.equal(endLevel, '1');
  await waitFor('the store written to IndexedDB', async () => (await ask.synced(page)) > 0, 10000);
  const fps = await page.evaluate(() => window.swatheFps && window.swatheFps());
  if (fps) console.log(`frames per second during the race: ${fps.toFixed(1)}`);

  // The bot wins the next race (seed 7 is a won race for it), which takes the level up.
  // It steps 1/60 s a frame, and software WebGL is bound by the pixels it fills: a small
  // page keeps the 2000 frames of its race to a minute or two.
  await page.close();
  page = await openGame(context, '?arg=--seed&arg=7&arg=--autoplay', { width: 180, height: 320 });
  await waitState(page, 'race', 30000);
  await waitState(page, 'over', 600000);
  const wonLevel = await waitFor('the end panel\'s level', () => ask.endLevel(page), 10000);
  await shot(page, 'end-won.png');
  assert.equal(wonLevel, '2', 'a won race at level 1 ends at level 2');
  await waitFor('the store written to IndexedDB', async () => (await ask.synced(page)) > 0, 10000);

  // Loading the page again in that tab (without the bot), and a closed and reopened tab,
  // read the level back from IndexedDB.
  await page.setViewportSize(phone.viewport);
  await loadGame(page);
  assert.equal(String(await ask.stored(page, 'PlayerLevel')), wonLevel);
  assert.equal(await ask.label(page, kMenuLevel), wonLevel, 'the menu shows the stored level');
  await page.close();
  page = await openGame(context);
  assert.equal(String(await ask.stored(page, 'PlayerLevel')), wonLevel);
  const memory = await page.evaluate(() => Module.HEAP8.length);
  console.log(`wasm memory after boot: ${(memory / 1048576).toFixed(0)} MB`);
  assert.ok(!page.log.some((l) => /page error|Aborted|RuntimeError/.test(l)),
    'no errors on the page:\n' + page.log.join('\n'));
  await context.close();
});
