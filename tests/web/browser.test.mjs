// The browser build in a phone-shaped headless Chromium (720x1280, touch): the page
// boots, a finger on the start button starts a race, the race draws a real picture
// and ends, and the level the end panel showed is the one stored after a reload and
// after the tab is closed and opened again. Sound waits for the first touch; a damaged
// store is moved aside as on the desktop and the game starts over beside it.
//
// Run through `scripts/web --test` (it builds build/web/ and provides Chromium and
// playwright-core); the environment is described in harness.mjs.
import assert from 'node:assert/strict';
import { after, before, test } from 'node:test';

import { ask, browser, kMenuLevel, loadGame, openGame, origin, pageErrors, phone,
  pictureStats, replaceStoredFile, shot, sleep, start, stop, touchStart, waitFor,
  waitState } from './harness.mjs';

before(start);
after(stop);

test('a touched race plays, ends, and its level is what is stored after a reload',
  { timeout: 1800000 }, async () => {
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
  assert.deepEqual(pageErrors(page), [], 'no errors on the page:\n' + page.log.join('\n'));
  await context.close();
});

test('sound starts with the first touch, not before', { timeout: 600000 }, async () => {
  const context = await browser.newContext(phone);
  const page = await openGame(context);
  await sleep(1000);  // the menu runs a while untouched
  assert.equal(await ask.sound(page), 'closed', 'no sound device before the first touch');
  assert.notEqual((await ask.audio(page)).state, 'running', 'no audio runs before a touch');

  await touchStart(page);
  await waitFor('the sound device open', async () => (await ask.sound(page)) === 'open', 10000);
  const first = await waitFor('a running audio context', async () => {
    const a = await ask.audio(page);
    return a.state === 'running' && a;
  }, 10000);
  await sleep(1000);
  const later = await ask.audio(page);
  assert.ok(later.time > first.time, `the audio clock moves (${first.time} -> ${later.time})`);
  assert.equal(await ask.state(page), 'race', 'the touch that woke the sound started the race');
  assert.deepEqual(pageErrors(page), [], 'no errors on the page:\n' + page.log.join('\n'));
  await context.close();
});

// The line the store logs when it moves a damaged file aside (the desktop's own).
const kMovedAside = /progress store \/swathe\/progress\.db could not be used: (.+); moved it to (\/swathe\/progress\.db\.damaged-\S+) and started with empty progress/;

test('a damaged store is moved aside, and the game starts over and saves again',
  { timeout: 900000 }, async () => {
    const small = { width: 360, height: 640 };  // a quick race: fewer pixels to fill
    const context = await browser.newContext(phone);
    let page = await openGame(context, '', small);
    // The page going out of sight writes the store to IndexedDB.
    await page.evaluate(() => Module._swathe_page_hidden());
    await waitFor('the store written to IndexedDB', async () => (await ask.synced(page)) > 0,
      10000);
    await page.close();

    // Bytes that are no database, where the database was (a half-copied or overwritten file).
    const garbage = Buffer.alloc(6000);
    for (let i = 0; i < garbage.length; ++i) garbage[i] = (i * 7919 + 13) & 255;
    page = await context.newPage();
    await page.goto(`${origin}/blank`);
    assert.equal(await replaceStoredFile(page, '/swathe', '/swathe/progress.db', garbage),
      'replaced');
    await page.close();

    page = await openGame(context, '', small);
    const line = page.log.map((l) => l.match(kMovedAside)).find(Boolean);
    assert.ok(line, 'the store says it moved the damaged file aside:\n' + page.log.join('\n'));
    const kept = await page.evaluate((p) => Array.from(FS.readFile(p)), line[2]);
    assert.ok(garbage.equals(Buffer.from(kept)), 'the damaged file is kept as it was');
    assert.equal(await ask.label(page, kMenuLevel), '1', 'fresh progress: level 1');
    assert.equal(await ask.stored(page, 'PlayerCheckPoint'), -1, 'fresh progress: nothing stored');

    // A race ends (lost: nobody steers) and is stored in the fresh file.
    await touchStart(page);
    await waitState(page, 'over', 300000);
    await waitFor('the store written to IndexedDB', async () => (await ask.synced(page)) > 0,
      10000);
    page.log.length = 0;
    await loadGame(page);
    assert.ok(!page.log.some((l) => kMovedAside.test(l)), 'the new file loads as it is');
    assert.equal(await ask.stored(page, 'PlayerCheckPoint'), 0, 'the race end was stored');
    const names = await page.evaluate(() => FS.readdir('/swathe'));
    assert.ok(names.includes(line[2].slice('/swathe/'.length)),
      `the damaged file is still kept after the reload (${names.join(', ')})`);
    assert.deepEqual(pageErrors(page), [], 'no errors on the page:\n' + page.log.join('\n'));
    await context.close();
  });
