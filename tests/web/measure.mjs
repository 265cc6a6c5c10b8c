// Frame rate and memory of the browser build at 720x1280: the bot races RACES races
// (default 3) in a phone-shaped headless Chromium on software WebGL, and this prints
// the frames per second the page showed while racing, and the wasm heap and the JS
// heap after the races. A measurement, not a test: `scripts/web --measure`.
// ARGS adds game flags (e.g. ARGS="--render-scale 50"); SAMPLES=N stops after N
// five-second samples of a race instead of at the end of the races.
import { ask, browser, openGame, phone, shot, sleep, start, stop, waitState } from
  './harness.mjs';

const races = Number(process.env.RACES || 3);
const maxSamples = Number(process.env.SAMPLES || 0);
const extra = (process.env.ARGS || '').split(/\s+/).filter(Boolean)
  .map((a) => `&arg=${encodeURIComponent(a)}`).join('');
const mb = (bytes) => (bytes / 1048576).toFixed(0);

await start();
try {
  const context = await browser.newContext(phone);
  const page = await openGame(context,
    `?arg=--seed&arg=7&arg=--autoplay&arg=--races&arg=${races}${extra}`);
  const bootHeap = await page.evaluate(() => Module.HEAP8.length);
  const started = Date.now();
  const samples = [];
  let ended = 0;
  let shotTaken = false;
  // Samples every 5 s while a race runs; the page's counter covers its last 120 frames.
  for (;;) {
    await sleep(5000);
    const state = await ask.state(page).catch(() => 'gone');
    ended = await page.evaluate(() => Module.ccall('swathe_races_ended', 'number', [], []));
    if (state === 'race') {
      samples.push(await page.evaluate(() => window.swatheFps()));
      if (!shotTaken && samples.length === 3) {
        await shot(page, 'measure-race.png');
        shotTaken = true;
      }
    }
    if (ended >= races || (maxSamples && samples.length >= maxSamples)) break;
    if (Date.now() - started > 3000 * 1000) {
      console.log('stopped after 50 minutes');
      break;
    }
  }
  samples.sort((a, b) => a - b);
  const median = samples.length ? samples[Math.floor(samples.length / 2)] : 0;
  const heap = await page.evaluate(() => Module.HEAP8.length);
  const js = await page.evaluate(() => performance.memory ? performance.memory.usedJSHeapSize : 0);
  console.log(`races ended: ${ended} in ${((Date.now() - started) / 1000).toFixed(0)} s`);
  console.log(`fps at 720x1280 while racing: median ${median.toFixed(1)}, ` +
    `min ${(samples[0] || 0).toFixed(1)}, max ${(samples[samples.length - 1] || 0).toFixed(1)} ` +
    `(${samples.length} samples)`);
  console.log(`wasm heap: ${mb(bootHeap)} MB after boot, ${mb(heap)} MB after the races ` +
    `(goal <= 256 MB); JS heap used ${mb(js)} MB`);
  await waitState(page, 'over', 1000).catch(() => {});
  await context.close();
} finally {
  await stop();
}
