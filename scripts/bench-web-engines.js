// The processor time of each browser engine while the fades page plays
// (transitions back to back), through the engines of the browser tests
// (tests/web/engines.js: Chromium, Firefox, WebKit under Xvfb): every
// process this script started, the engine's and its display server's, per
// cent of one core, the median of the rounds; the pictures drawn a second,
// and the threads that took the most.  Then the engine's own floor: a page
// that does nothing but put a new 320x200 picture into its canvas (enlarged
// as the player's is) at three animation frames of four, as many pictures
// a second as the fades page draws.  Run by scripts/bench-web.sh
// (BENCH_ENGINES=1); the engines come from the LANTERNA_* variables there.
//
//   node scripts/bench-web-engines.js FADES_PAGE ROUNDS SECONDS
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const fs = require('node:fs');
const path = require('node:path');
const { engines } = require(path.join(__dirname, '..', 'tests', 'web', 'engines.js'));
const { processesBelow, median } = require('./bench-proc.js');

const [fadesPage, roundsText, spanText] = process.argv.slice(2);
const rounds = Number(roundsText || 3);
const span = Number(spanText || 8);
const [viewWidth, viewHeight] = (process.env.BENCH_VIEWPORT || '1600x1300').split('x').map(Number);

// Processor seconds of every thread of every process below root (not root
// itself), by id, with its "process / thread" name.
function threadsBelow(root) {
  const threads = new Map();
  for (const process of processesBelow(root, false)) {
    for (const thread of process.threads) {
      threads.set(thread.id, { name: process.command + ' / ' + thread.name, seconds: thread.seconds });
    }
  }
  return threads;
}

// The floor page: no player, only the drawing of pictures.
const floorPage = path.join(fs.mkdtempSync(path.join(require('node:os').tmpdir(), 'lanterna-floor-')), 'floor.html');
fs.writeFileSync(floorPage, `<!doctype html><html><head><meta charset="utf-8"><title>floor</title></head>
<body style="margin:0;background:#111">
<canvas id="picture" width="320" height="200"
        style="width:min(100vw,calc(100vh*4/3));aspect-ratio:4/3;image-rendering:pixelated"></canvas>
<script>
  var context = document.getElementById('picture').getContext('2d');
  var picture = context.createImageData(320, 200);
  var frame = 0;
  window.lanterna = { events: [{ ev: 'flag' }, { ev: 'flag' }], pictures: 0, drawing: '2d (the floor page)' };
  function draw() {
    ++frame;
    if (frame % 4 !== 3) {
      for (var i = 0; i < picture.data.length; i += 4) {
        picture.data[i] = (i + frame) & 255;
        picture.data[i + 3] = 255;
      }
      context.putImageData(picture, 0, 0);
      ++lanterna.pictures;
    }
    requestAnimationFrame(draw);
  }
  requestAnimationFrame(draw);
</script></body></html>
`);

async function measure(engine, pagePath) {
  const results = [];
  for (let round = 0; round < rounds; ++round) {
    const browser = await engine.launch();
    try {
      const page = await browser.newPage(viewWidth, viewHeight);
      await page.goto('file://' + pagePath);
      // Slide 1 fully shown (the display start-up writes the first flag).
      await page.waitFor(() => lanterna.events.filter((event) => event.ev === 'flag').length >= 2, 'slide 1', 60);
      await new Promise((resolve) => setTimeout(resolve, 1000));
      const before = threadsBelow(process.pid);
      const drawnBefore = await page.evaluate(() => lanterna.pictures);
      const start = process.hrtime.bigint();
      await new Promise((resolve) => setTimeout(resolve, span * 1000));
      const after = threadsBelow(process.pid);
      const drawn = await page.evaluate(() => lanterna.pictures);
      const drawing = await page.evaluate(() => lanterna.drawing);
      const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
      const byName = new Map();
      let total = 0;
      for (const [id, thread] of after) {
        const seconds = thread.seconds - (before.has(id) ? before.get(id).seconds : 0);
        total += seconds;
        byName.set(thread.name, (byName.get(thread.name) || 0) + seconds);
      }
      results.push({ whole: 100 * total / elapsed, pictures: (drawn - drawnBefore) / elapsed, drawing,
                     threads: [...byName].map(([name, seconds]) => [name, 100 * seconds / elapsed]) });
    } finally {
      await browser.close();
    }
  }
  return results;
}

(async () => {
  for (const engine of engines) {
    if (engine.available !== true) {
      console.log(engine.name + ': not measured (' + engine.available + ')');
      continue;
    }
    for (const [what, pagePath] of [['the fades page', fadesPage], ['the floor page', floorPage]]) {
      const results = await measure(engine, pagePath);
      const middle = results.slice().sort((a, b) => a.whole - b.whole)[Math.floor(results.length / 2)];
      console.log(engine.name + ', ' + what + ' (drawing ' + middle.drawing + '): median ' +
                  median(results.map((r) => r.whole)).toFixed(1) + ' % of a core (' +
                  results.map((r) => r.whole.toFixed(1)).join(', ') + '), ' +
                  median(results.map((r) => r.pictures)).toFixed(1) + ' pictures drawn a second');
      const top = middle.threads.sort((a, b) => b[1] - a[1]).slice(0, 6);
      console.log('    the most (median round): ' +
                  top.map(([name, share]) => name + ' ' + share.toFixed(1) + ' %').join(', '));
    }
  }
  fs.rmSync(path.dirname(floorPage), { recursive: true, force: true });
  process.exit(0);
})().catch((error) => {
  console.error('bench-web-engines: ' + error.message);
  process.exit(1);
});
