// The measuring half of scripts/bench-web.sh (which says what is measured);
// runs on node with puppeteer-core from tests/web/node_modules.
//
//   node scripts/bench-web.js CHROMIUM PAGE_OF_HELD_SHOW PAGE_OF_DEMO ROUNDS HOLD_SECONDS PAGE_OF_FADES
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const puppeteer = require('puppeteer-core');
const { processesBelow, median } = require('./bench-proc.js');

const [chromium, heldPage, demoPage, roundsText, holdText, fadesPage] = process.argv.slice(2);
const rounds = Number(roundsText);
const hold = Number(holdText);

// BENCH_CHROMIUM_ARGS: more switches for chromium (say, to draw on a GPU);
// BENCH_PARTS=transitions: only the processor time during transitions.
const extraArgs = (process.env.BENCH_CHROMIUM_ARGS || '').split(' ').filter((arg) => arg !== '');
const transitionsOnly = process.env.BENCH_PARTS === 'transitions';
// BENCH_VIEWPORT=WIDTHxHEIGHT: the page's size (default 1600x1300, the
// picture 1600x1200 CSS px), as bench-web-engines.js takes it too.
const [viewWidth, viewHeight] = (process.env.BENCH_VIEWPORT || '1600x1300').split('x').map(Number);

function launch() {
  return puppeteer.launch({ executablePath: chromium, headless: 'new', args: ['--no-sandbox', ...extraArgs] });
}

// Processor time (s) of pid and every process below it.
function treeSeconds(root) {
  return processesBelow(root, true).reduce((total, process) => total + process.seconds, 0);
}

// Processor time (s) of every thread of pid's process tree, by the
// process's kind (chromium's --type=..., "browser" without one) and the
// thread's name: where the whole browser's time goes.
function threadSeconds(root) {
  const times = new Map();
  for (const process of processesBelow(root, true)) {
    for (const thread of process.threads) {
      const key = process.kind + ' ' + process.pid + ' ' + thread.name.replace(/[0-9]+$/, '');
      times.set(key, (times.get(key) || 0) + thread.seconds);
    }
  }
  return times;
}

// The per cent of a core of each process kind and thread name between two
// threadSeconds, the largest first.
function threadShares(before, after, elapsed) {
  const shares = new Map();
  for (const [key, seconds] of after) {
    const [kind, , name] = key.split(' ');
    const spent = seconds - (before.get(key) || 0);
    const label = kind + ' / ' + name;
    shares.set(label, (shares.get(label) || 0) + 100 * spent / elapsed);
  }
  return [...shares].filter(([, share]) => share >= 0.05).sort((a, b) => b[1] - a[1]);
}

async function firstPicture() {
  const times = [];
  for (let round = 0; round < rounds; ++round) {
    const browser = await launch();
    const page = await browser.newPage();
    await page.goto('file://' + demoPage);
    await page.waitForFunction(() => lanterna.firstPictureMs !== null, { timeout: 20000 });
    times.push(await page.evaluate(() => [lanterna.firstPictureMs,
                                          performance.getEntriesByType('navigation')[0].loadEventStart]));
    await browser.close();
  }
  return times;
}

// The processor time while the page plays pagePath for span seconds, from
// a second after its first slide was fully shown.
async function load(pagePath, span) {
  const results = [];
  for (let round = 0; round < rounds; ++round) {
    const browser = await launch();
    const page = await browser.newPage();
    await page.setViewport({ width: viewWidth, height: viewHeight });
    await page.goto('file://' + pagePath);
    // Slide 1 fully shown: the second flag (the display start-up writes one).
    await page.waitForFunction(() => lanterna.events.filter((event) => event.ev === 'flag').length >= 2,
                               { timeout: 20000 });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const pid = browser.process().pid;
    const before = treeSeconds(pid);
    const threadsBefore = threadSeconds(pid);
    const mainBefore = await page.metrics();
    const drawnBefore = await page.evaluate(() => lanterna.pictures);
    const start = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, span * 1000));
    const after = treeSeconds(pid);
    const threadsAfter = threadSeconds(pid);
    const mainAfter = await page.metrics();
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    const flags = await page.evaluate(() => lanterna.events.filter((event) => event.ev === 'flag').length);
    const drawn = await page.evaluate(() => lanterna.pictures);
    results.push({
      browser: 100 * (after - before) / elapsed,
      page: 100 * (mainAfter.TaskDuration - mainBefore.TaskDuration) / elapsed,
      stillHeld: flags === 2,
      pictures: drawn - drawnBefore,
      elapsed,
      threads: threadShares(threadsBefore, threadsAfter, elapsed),
    });
    await browser.close();
  }
  return results;
}

(async () => {
  if (extraArgs.length > 0) console.log('chromium started with ' + extraArgs.join(' '));
  if (!transitionsOnly) await startAndHeld();
  await transitions();
})().catch((error) => {
  console.error('bench-web: ' + error.message);
  process.exit(1);
});

async function startAndHeld() {
  const first = await firstPicture();
  const fromStart = first.map(([picture]) => picture);
  const fromLoad = first.map(([picture, load]) => picture - load);
  console.log('first picture of the demo: median ' + median(fromStart).toFixed(0) + ' ms after navigation start (' +
              fromStart.map((t) => t.toFixed(0)).join(', ') + '), ' + median(fromLoad).toFixed(0) +
              ' ms after the load event (' + fromLoad.map((t) => t.toFixed(0)).join(', ') + ')');
  const held = await load(heldPage, Math.max(2, hold - 3));
  if (held.some((result) => !result.stillHeld)) console.log('warning: the slide was not held throughout');
  console.log('while a slide is held, the whole browser: median ' + median(held.map((r) => r.browser)).toFixed(2) +
              ' % of a core (' + held.map((r) => r.browser.toFixed(2)).join(', ') + ')');
  console.log('                the page\'s main thread: median ' + median(held.map((r) => r.page)).toFixed(2) +
              ' % of a core (' + held.map((r) => r.page.toFixed(2)).join(', ') + ')');
}

async function transitions() {
  // The fades show: 5 slides, each a fade in and a dissolve out, nothing
  // held: transitions nearly all the time, a new picture at most every
  // retrace.  The page is 1600x1300, the picture 1600x1200 CSS px, unless
  // BENCH_VIEWPORT says otherwise.
  const fades = await load(fadesPage, 8);
  console.log('during transitions, the whole browser: median ' + median(fades.map((r) => r.browser)).toFixed(2) +
              ' % of a core (' + fades.map((r) => r.browser.toFixed(2)).join(', ') + ')');
  console.log('                the page\'s main thread: median ' + median(fades.map((r) => r.page)).toFixed(2) +
              ' % of a core (' + fades.map((r) => r.page.toFixed(2)).join(', ') + ')');
  console.log('                pictures drawn a second: median ' + median(fades.map((r) => r.pictures / r.elapsed)).toFixed(1));
  const middle = fades.slice().sort((a, b) => a.browser - b.browser)[Math.floor(fades.length / 2)];
  console.log('                by process and thread (the median round), % of a core:');
  for (const [label, share] of middle.threads) {
    if (share >= 0.3) console.log('                  ' + share.toFixed(1).padStart(5) + '  ' + label);
  }
}
