// The web player in real headless chromium (puppeteer-core over the DevTools
// protocol): a page made by `lanterna export --html` and the page for any
// show file, checked through the page's hook, window.lanterna (docs/web.md).
// Real time in a real browser: generous bounds, no exact timings.
//
// Environment (tests/web/CMakeLists.txt sets it): LANTERNA, the command;
// LANTERNA_CHROMIUM, the browser (empty: skipped).  Exit code 77 when the
// test cannot run here, which CTest counts as skipped.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync, spawnSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

function skip(reason) {
  console.log('SKIPPED: ' + reason);
  process.exit(77);
}

const lanterna = process.env.LANTERNA;
const chromium = process.env.LANTERNA_CHROMIUM || '';
if (!lanterna) skip('LANTERNA is not set (run through ctest)');
if (chromium === '' || !fs.existsSync(chromium)) skip('chromium is not installed (Debian package chromium)');
let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (error) {
  skip('puppeteer-core is not installed: run npm ci in tests/web');
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-web-'));
const demo = path.join(work, 'DEMO.EXE');
const showPage = path.join(work, 'demo.html');
const anyShowPage = path.join(work, 'player.html');
let browser;

function run(...args) {
  return execFileSync(lanterna, args, { cwd: work, encoding: 'utf8' });
}

before(async () => {
  run('demo', '-o', demo);
  run('export', demo, '--html', showPage);
  run('export', '--html', anyShowPage);
  run('export', demo, '-o', path.join(work, 'png'));
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: 'new',
    args: ['--no-sandbox', '--disable-gpu', '--disable-background-timer-throttling'],
  });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

async function openPage(file) {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(error.message));
  page.errors = errors;
  await page.setViewport({ width: 1024, height: 900 });
  await page.goto('file://' + file);
  return page;
}

// Waits until the page's hook says so (a function of window.lanterna).
async function until(page, predicate, what, seconds = 30, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout: seconds * 1000, polling: 50 }, ...args);
  } catch (error) {
    const state = await page.evaluate(() => ({ state: lanterna.state, message: lanterna.message,
                                               frames: lanterna.frames.length, lines: lanterna.textLines }));
    throw new Error('waiting for ' + what + ': ' + error.message + '; the page: ' + JSON.stringify(state) +
                    ' errors: ' + JSON.stringify(page.errors));
  }
}

// The first slide held: the display start-up writes the flag once, then
// each display period at its start, with its slide fully on the screen.
// The demo holds its first slide for 3 s.
async function untilFirstSlideHeld(page) {
  await until(page, () => lanterna.state === 'playing' &&
                          lanterna.events.filter((event) => event.ev === 'flag').length === 2 &&
                          performance.now() - lanterna.events[lanterna.events.length - 1].wallMs > 200,
              'the first slide held');
}

test('a held slide is the exported PNG, enlarged as the window enlarges it', async () => {
  const png = fs.readFileSync(path.join(work, 'png', '01-SUNSET.png')).toString('base64');
  const page = await openPage(showPage);
  assert.equal(await page.title(), 'DEMO \u2014 Lanterna');
  const titles = await page.$$eval('#slides li', (items) => items.map((item) => item.textContent));
  assert.deepEqual(titles, ['Sunset over the lake', 'All 256 colours', 'A checkerboard', 'Concentric rings',
                            'Lanterna plasma']);
  await untilFirstSlideHeld(page);
  // Canvas sizes at which the smooth step keeps whole 5x6 blocks: 4:3 filling
  // the canvas, and 4:3 centred between black bars.
  const cases = [
    { size: [1600, 1200], dest: [0, 0, 1600, 1200] },
    { size: [1920, 1200], dest: [160, 0, 1600, 1200] },
  ];
  for (const { size, dest } of cases) {
    const result = await page.evaluate(async (pngBase64, size, dest) => {
      const framesBefore = lanterna.frames.length;
      lanterna.canvasSize = size;
      lanterna.redraw();
      await new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve)));
      const image = new Image();
      image.src = 'data:image/png;base64,' + pngBase64;
      await image.decode();
      const slide = document.createElement('canvas');
      slide.width = 320;
      slide.height = 200;
      const slideContext = slide.getContext('2d');
      slideContext.drawImage(image, 0, 0);
      const expected = slideContext.getImageData(0, 0, 320, 200).data;
      const canvas = document.getElementById('canvas');
      const got = canvas.getContext('2d').getImageData(0, 0, canvas.width, canvas.height).data;
      const [dx, dy, dw, dh] = dest;
      let wrong = 0;
      let first = null;
      for (let y = 0; y < canvas.height; ++y) {
        for (let x = 0; x < canvas.width; ++x) {
          const inside = x >= dx && x < dx + dw && y >= dy && y < dy + dh;
          const e = inside ? (Math.floor((y - dy) * 200 / dh) * 320 + Math.floor((x - dx) * 320 / dw)) * 4 : -1;
          const g = (y * canvas.width + x) * 4;
          for (let c = 0; c < 3; ++c) {
            const want = e < 0 ? 0 : expected[e + c];
            if (got[g + c] !== want) {
              if (first === null) first = { x, y, c, got: got[g + c], want };
              ++wrong;
              break;
            }
          }
        }
      }
      return { width: canvas.width, height: canvas.height, wrong, first,
               unchanged: lanterna.frames.length === framesBefore };
    }, png, size, dest);
    assert.equal(result.unchanged, true, 'the slide changed while it was compared');
    assert.deepEqual([result.width, result.height], size);
    assert.equal(result.wrong, 0, 'pixels differ at ' + JSON.stringify(size) + ': ' + JSON.stringify(result.first));
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a key ends the show, and the credit lines stay on the text screen', async () => {
  const headless = run('play', '--headless', demo, '--keys', '5').split('\n');
  headless.pop();   // after the last line end
  const page = await openPage(showPage);
  await untilFirstSlideHeld(page);
  await page.keyboard.press('Space');
  await until(page, () => lanterna.state === 'ended', 'the end of the show');
  const end = await page.evaluate(() => ({ code: lanterna.exitCode, lines: lanterna.textLines,
                                           rows: lanterna.screenRows, width: lanterna.pictureWidth }));
  assert.equal(end.code, 0);
  assert.deepEqual(end.lines, headless);
  // The credits: what the player wrote after its first line, on the screen.
  const rows = end.rows.slice();
  while (rows.length > 0 && rows[rows.length - 1] === '') rows.pop();
  const credits = headless.slice(1);
  while (credits.length > 0 && credits[credits.length - 1] === '') credits.pop();
  assert.ok(credits.length >= 1);
  assert.deepEqual(rows, credits);
  assert.equal(end.width, 640, 'the canvas shows the text screen');
  assert.match(await page.$eval('#status', (status) => status.textContent), /ended \(exit code 0\)/);
  await page.close();
});

test('Ctrl+Pause is Ctrl-Break: ^C and exit code 255', async () => {
  const page = await openPage(showPage);
  await untilFirstSlideHeld(page);
  await page.keyboard.down('Control');
  await page.keyboard.press('Pause');
  await page.keyboard.up('Control');
  await until(page, () => lanterna.state === 'ended', 'the end of the show');
  const end = await page.evaluate(() => ({ code: lanterna.exitCode, lines: lanterna.textLines }));
  assert.equal(end.code, 255);
  assert.ok(end.lines.includes('^C'), JSON.stringify(end.lines));
  await page.close();
});

// Drops bytes on the page as a file of the given name, as a person's drop
// of a file does.
async function dropFile(page, bytes, name) {
  await page.evaluate((base64, name) => {
    const binary = atob(base64);
    const data = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) data[i] = binary.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name));
    document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                                          cancelable: true }));
  }, Buffer.from(bytes).toString('base64'), name);
}

test('the page for any show file plays a file of another name, and says when a file is not a show', async () => {
  const page = await openPage(anyShowPage);
  await until(page, () => lanterna.state === 'ready', 'the player to start');
  assert.equal(await page.$eval('#drop', (hint) => hint.hidden), false);

  // Dropped, and opened with the page's button.
  await dropFile(page, fs.readFileSync(demo), 'Holiday pictures.exe');
  await untilFirstSlideHeld(page);
  let run1 = await page.evaluate(() => ({ root: lanterna.rootName, name: lanterna.fileName, lines: lanterna.textLines,
                                           titles: [...document.querySelectorAll('#slides li')].map((i) => i.textContent) }));
  assert.equal(run1.root, 'DEMO');
  assert.equal(run1.name, 'Holiday pictures.exe');
  assert.deepEqual(run1.lines, ['Lanterna Show Player (C) 2026 Lanterna Co']);
  assert.equal(run1.titles.length, 5);

  const renamed = path.join(work, 'another name.bin');
  fs.copyFileSync(demo, renamed);
  const input = await page.$('#open');
  await input.uploadFile(renamed);
  // The show that played is stopped, and the file opened plays from its start.
  await until(page, () => lanterna.fileName === 'another name.bin' && lanterna.state === 'playing',
              'the opened file to play');
  await untilFirstSlideHeld(page);
  assert.equal(await page.evaluate(() => lanterna.rootName), 'DEMO');

  // Not a show: a clear message in the page.
  const cases = [
    { bytes: Buffer.from('just some text\n'), name: 'notes.txt', reason: /no MZ header/ },
    { bytes: Buffer.concat([Buffer.from('MZ'), Buffer.alloc(100)]), name: 'TINY.EXE', reason: /too short/ },
  ];
  for (const { bytes, name, reason } of cases) {
    await dropFile(page, bytes, name);
    await until(page, () => lanterna.state === 'not-a-show', 'the message for ' + name);
    const message = await page.$eval('#message', (box) => ({ hidden: box.hidden, text: box.textContent }));
    assert.equal(message.hidden, false);
    assert.match(message.text, new RegExp(name.replace('.', '\\.') + '.* is not a Lanterna show file'));
    assert.match(message.text, reason);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a fade spans 86 retrace waits, in real time', async () => {
  const page = await openPage(showPage);
  await untilFirstSlideHeld(page);
  const events = await page.evaluate(() => lanterna.events);
  // The first slide comes in with a fade: 43 full DAC writes (21 down, one
  // black, 20 up, the slide's own palette), each after two retrace waits
  // (86 in all), the last of them just before the first display period's
  // flag.  The picture is copied while the screen is black, which makes
  // that gap a retrace longer when the copy crosses a retrace start (it
  // does not at the default pace of a 33 MHz 386).
  const flags = events.filter((event) => event.ev === 'flag');
  const writes = events.filter((event) => event.ev === 'dac' && event.virtualMs < flags[1].virtualMs);
  const fade = writes.slice(-43);
  assert.equal(fade.length, 43);
  const retrace = (event) => Math.floor(event.virtualMs * 70 / 1000);
  const gaps = fade.slice(1).map((write, i) => retrace(write) - retrace(fade[i]));
  assert.deepEqual(gaps.slice(0, 21), Array(21).fill(2));
  assert.ok(gaps[21] === 2 || gaps[21] === 3, 'the gap at black is ' + gaps[21]);
  assert.deepEqual(gaps.slice(22), Array(20).fill(2));
  const virtualSeconds = (fade[42].virtualMs - fade[0].virtualMs) / 1000;
  const wallSeconds = (fade[42].wallMs - fade[0].wallMs) / 1000;
  // Within a few frames of its length on the virtual clock (84 or 85 frames, about 1.2 s).
  assert.ok(Math.abs(wallSeconds - virtualSeconds) <= 6 / 70,
            'the fade took ' + wallSeconds.toFixed(3) + ' s of wall time, ' + virtualSeconds.toFixed(3) + ' s virtual');
  // And its pictures were drawn, not left out as late.
  const pictures = (await page.evaluate(() => lanterna.frames))
    .filter((frame) => frame.virtualMs >= fade[0].virtualMs && frame.virtualMs <= fade[42].virtualMs);
  assert.ok(pictures.length >= 40);
  const late = pictures.filter((frame) => !frame.drawn).length;
  assert.ok(late <= 6, late + ' of the fade\'s ' + pictures.length + ' pictures left out as late');
  await page.close();
});

// After the page was hidden (a browser holds a hidden page's timers back),
// the show catches up with wall time; a stall while the page is shown is
// skipped over instead, as in the window.  Each stall is a busy main thread
// for a second while the first slide is held; the offset between wall and
// virtual time of the events after it tells which way the player went.
test('after a hidden tab the show catches up; a stall while shown is skipped', async () => {
  const page = await openPage(showPage);
  await untilFirstSlideHeld(page);
  // The offset of wall to virtual time of the first event half a second
  // after a stall that ended at wall time end: by then a catch-up is over.
  const offsetAfter = async (end) => {
    await until(page, (end) => lanterna.events.some((event) => event.wallMs > end + 500), 'events after the stall',
                30, end);
    return page.evaluate((end) => {
      const event = lanterna.events.find((event) => event.wallMs > end + 500);
      return event.wallMs - event.virtualMs;
    }, end);
  };
  const lastOffset = () => page.evaluate(() => {
    const event = lanterna.events[lanterna.events.length - 1];
    return event.wallMs - event.virtualMs;
  });
  // A slide held: no event for a fifth of a second.
  const untilHeld = () => until(page, () => performance.now() - lanterna.events[lanterna.events.length - 1].wallMs > 200,
                                'a slide held');
  const stall = (hidden) => page.evaluate((hidden) => {
    const set = (value) => {
      Object.defineProperty(document, 'hidden', { configurable: true, get: () => value });
      document.dispatchEvent(new Event('visibilitychange'));
    };
    if (hidden) set(true);
    const end = performance.now() + 1000;
    while (performance.now() < end) { /* no timer of the page runs meanwhile */ }
    if (hidden) set(false);
    return performance.now();
  }, hidden);

  const before = await lastOffset();
  const afterHidden = await offsetAfter(await stall(true));
  assert.ok(Math.abs(afterHidden - before) < 150,
            'after a hidden second the offset moved by ' + (afterHidden - before).toFixed(0) + ' ms');
  await untilHeld();
  const beforeShown = await lastOffset();
  const afterShown = await offsetAfter(await stall(false));
  assert.ok(afterShown - beforeShown > 700,
            'after a second stalled while shown the offset moved by ' + (afterShown - beforeShown).toFixed(0) + ' ms');
  await page.close();
});
