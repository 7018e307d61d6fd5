// The studio's build in headless chromium, for scripts/bench-studio.sh:
// the page `lanterna export --studio` writes, its engine
// (LanternaStudioEngine) with WORKERS workers, building a show of the
// pictures in a folder, ROUNDS times, each with a new engine (no picture
// fitted before).  Prints one JSON line: the build times (ms, from the
// call to engine.build to its result, the pictures read from their files
// by the browser), the show's size, and the peak memory of every chromium
// process together, sampled every 50 ms: the sum of their resident sets
// and of their proportional sets (PSS, shared pages divided among them).
//
//   node scripts/bench-studio.js CHROMIUM STUDIO.HTML FOLDER WORKERS ROUNDS
//
// NODE_PATH names tests/web/node_modules (puppeteer-core).
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const fs = require('node:fs');
const path = require('node:path');
const puppeteer = require('puppeteer-core');

const [chromium, studioPage, folder, workersText, roundsText] = process.argv.slice(2);
const workers = Number(workersText);
const rounds = Number(roundsText);

// The process and every process under it.
function tree(root) {
  const children = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync(`/proc/${entry}/stat`, 'utf8');
      const parent = Number(stat.slice(stat.lastIndexOf(')') + 2).split(' ')[1]);
      if (!children.has(parent)) children.set(parent, []);
      children.get(parent).push(Number(entry));
    } catch (error) {
      // gone meanwhile
    }
  }
  const all = [];
  for (const queue = [root]; queue.length;) {
    const pid = queue.shift();
    all.push(pid);
    queue.push(...(children.get(pid) || []));
  }
  return all;
}

function memoryOf(pids) {
  let rss = 0, pss = 0;
  for (const pid of pids) {
    try {
      const rollup = fs.readFileSync(`/proc/${pid}/smaps_rollup`, 'utf8');
      rss += Number(/^Rss:\s+(\d+)/m.exec(rollup)[1]) * 1024;
      pss += Number(/^Pss:\s+(\d+)/m.exec(rollup)[1]) * 1024;
    } catch (error) {
      // gone meanwhile
    }
  }
  return { rss, pss };
}

(async () => {
  const browser = await puppeteer.launch({
    executablePath: chromium, headless: 'new', args: ['--no-sandbox', '--disable-gpu'],
  });
  const root = browser.process().pid;
  let peak = { rss: 0, pss: 0 };
  const sampler = setInterval(() => {
    const now = memoryOf(tree(root));
    peak = { rss: Math.max(peak.rss, now.rss), pss: Math.max(peak.pss, now.pss) };
  }, 50);
  const names = fs.readdirSync(folder).filter((n) => /\.(jpe?g|png)$/i.test(n)).sort();
  const page = await browser.newPage();
  await page.goto('file://' + path.resolve(studioPage));
  // The pictures as the page gets them from a file input: Files read from
  // the disk when the engine reads them.
  await page.evaluate(() => {
    const input = document.createElement('input');
    input.type = 'file';
    input.multiple = true;
    input.id = 'bench-files';
    input.hidden = true;
    document.body.appendChild(input);
  });
  const input = await page.$('#bench-files');
  await input.uploadFile(...names.map((n) => path.join(folder, n)));
  await page.waitForFunction((count) => document.getElementById('bench-files').files.length === count, {},
    names.length);
  const times = [], phases = [];
  let size = 0, messages = '';
  for (let round = 0; round < rounds; ++round) {
    const result = await page.evaluate(async (workers) => {
      const files = Array.from(document.getElementById('bench-files').files);
      if (window.benchEngine) window.benchEngine.close();
      const engine = window.LanternaStudioEngine.create({ workers });
      window.benchEngine = engine;
      await engine.ready;
      const script = 'name = "BENCH"\n' + files.map((f) => `\n[[slide]]\nimage = ${JSON.stringify(f.name)}\n`).join('');
      const start = performance.now();
      const built = await engine.build({ script, sources: files });
      return { ms: performance.now() - start, ok: built.ok, size: built.bytes ? built.bytes.length : 0,
               messages: built.messages, timings: built.timings };
    }, workers);
    if (!result.ok) throw new Error('the studio could not build the show:\n' + result.messages);
    times.push(result.ms);
    phases.push(result.timings);
    size = result.size;
    messages = result.messages;
  }
  clearInterval(sampler);
  await browser.close();
  console.log(JSON.stringify({ pictures: names.length, workers, times, phases, size,
                               peakRss: peak.rss, peakPss: peak.pss,
                               messages }));
})().catch((error) => {
  console.error(error);
  process.exit(1);
});
