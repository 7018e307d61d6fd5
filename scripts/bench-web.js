// The measuring half of scripts/bench-web.sh (which says what is measured);
// runs on node with puppeteer-core from tests/web/node_modules.
//
//   node scripts/bench-web.js CHROMIUM PAGE_OF_HELD_SHOW PAGE_OF_DEMO ROUNDS HOLD_SECONDS PAGE_OF_FADES
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const fs = require('node:fs');
const puppeteer = require('puppeteer-core');

const [chromium, heldPage, demoPage, roundsText, holdText, fadesPage] = process.argv.slice(2);
const rounds = Number(roundsText);
const hold = Number(holdText);
const clockTicks = 100;   // USER_HZ, as /proc/PID/stat counts

function launch() {
  return puppeteer.launch({ executablePath: chromium, headless: 'new', args: ['--no-sandbox'] });
}

// Processor time (s) of pid and every process below it.
function treeSeconds(root) {
  const parents = new Map();
  const times = new Map();
  for (const entry of fs.readdirSync('/proc')) {
    if (!/^\d+$/.test(entry)) continue;
    try {
      const stat = fs.readFileSync('/proc/' + entry + '/stat', 'utf8');
      const fields = stat.slice(stat.lastIndexOf(')') + 2).split(' ');
      parents.set(Number(entry), Number(fields[1]));
      times.set(Number(entry), (Number(fields[11]) + Number(fields[12])) / clockTicks);
    } catch (error) {
      // gone meanwhile
    }
  }
  let total = 0;
  for (const [pid, seconds] of times) {
    for (let p = pid; p > 1; p = parents.get(p)) {
      if (p === root) {
        total += seconds;
        break;
      }
      if (!parents.has(p)) break;
    }
  }
  return total;
}

function median(values) {
  const sorted = values.slice().sort((a, b) => a - b);
  return sorted[Math.floor(sorted.length / 2)];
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
    await page.setViewport({ width: 1600, height: 1300 });
    await page.goto('file://' + pagePath);
    // Slide 1 fully shown: the second flag (the display start-up writes one).
    await page.waitForFunction(() => lanterna.events.filter((event) => event.ev === 'flag').length >= 2,
                               { timeout: 20000 });
    await new Promise((resolve) => setTimeout(resolve, 1000));
    const pid = browser.process().pid;
    const before = treeSeconds(pid);
    const mainBefore = await page.metrics();
    const start = process.hrtime.bigint();
    await new Promise((resolve) => setTimeout(resolve, span * 1000));
    const after = treeSeconds(pid);
    const mainAfter = await page.metrics();
    const elapsed = Number(process.hrtime.bigint() - start) / 1e9;
    const flags = await page.evaluate(() => lanterna.events.filter((event) => event.ev === 'flag').length);
    const drawn = await page.evaluate(() => lanterna.pictures);
    results.push({
      browser: 100 * (after - before) / elapsed,
      page: 100 * (mainAfter.TaskDuration - mainBefore.TaskDuration) / elapsed,
      stillHeld: flags === 2,
      pictures: drawn,
    });
    await browser.close();
  }
  return results;
}

(async () => {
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
  // The fades show: 5 slides, each a fade in and a dissolve out, nothing
  // held: transitions nearly all the time, a new picture at most every
  // retrace.  The page is 1600x1300, the picture 1600x1200 CSS px.
  const fades = await load(fadesPage, 8);
  console.log('during transitions, the whole browser: median ' + median(fades.map((r) => r.browser)).toFixed(2) +
              ' % of a core (' + fades.map((r) => r.browser.toFixed(2)).join(', ') + ')');
  console.log('                the page\'s main thread: median ' + median(fades.map((r) => r.page)).toFixed(2) +
              ' % of a core (' + fades.map((r) => r.page.toFixed(2)).join(', ') + ')');
})().catch((error) => {
  console.error('bench-web: ' + error.message);
  process.exit(1);
});
