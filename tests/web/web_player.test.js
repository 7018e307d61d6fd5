// The web player in real browsers: a page made by `lanterna export --html`
// and the page for any show file, checked through the page's hook,
// window.lanterna (docs/web.md).  The cases every engine must pass run in
// Chromium, Firefox and WebKit where they are installed (engines.js); a
// failure names its engine.  Cases that need the DevTools protocol (touch,
// the file picker, a hidden tab) run in Chromium.  Real time in a real
// browser: generous bounds, no exact timings.
//
// Environment (tests/web/CMakeLists.txt sets it): LANTERNA, the command;
// LANTERNA_CHROMIUM, LANTERNA_FIREFOX, LANTERNA_WEBKIT_DRIVER,
// LANTERNA_WEBKIT_BROWSER, LANTERNA_XVFB (empty: that engine is skipped,
// with a message).  Exit code 77 when no engine can run here, which CTest
// counts as skipped.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { engines, readyEngines, skip } = require('./engines.js');
const lanterna = process.env.LANTERNA;
const ready = readyEngines();

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-web-'));
const demo = path.join(work, 'DEMO.EXE');
const other = path.join(work, 'OTHER.EXE');
const showPage = path.join(work, 'demo.html');
const anyShowPage = path.join(work, 'player.html');
const hostilePage = path.join(work, 'hostile.html');
const builtPage = path.join(work, 'built.html');   // lanterna build --html, titled by the script
const browsers = new Map();

function run(...args) {
  return execFileSync(lanterna, args, { cwd: work, encoding: 'utf8' });
}

// Text made to break out of HTML wherever it lands: the slide titles (25
// characters), the file name and the page's title.
const Hostile = {
  titles: ['<img src=x onerror=top.p=', '</script><script>top.p=1', '"\'><b onclick=top.p=1>&am'],
  fileName: '"><img src=x onerror=top.p=1>.exe',
  title: '</title><script>top.p=1</script> & "quotes"',
};

before(async () => {
  run('demo', '-o', demo);
  run('demo', '-o', other);
  run('export', demo, '--html', showPage);
  run('export', '--html', anyShowPage);
  run('export', demo, '-o', path.join(work, 'png'));
  const script = ['name = "hostile"', 'title = ' + JSON.stringify(Hostile.title)];
  for (const title of Hostile.titles) {
    script.push('[[slide]]', 'image = "png/01-SUNSET.png"', 'title = ' + JSON.stringify(title));
  }
  fs.writeFileSync(path.join(work, 'hostile.toml'), script.join('\n') + '\n');
  run('build', 'hostile.toml', '-q', '--html', builtPage);
  fs.renameSync(path.join(work, 'HOSTILE.EXE'), path.join(work, Hostile.fileName));
  // Exit code 1: the file's name is not the root name the player looks for
  // (the page plays it under that name all the same).
  try {
    run('export', path.join(work, Hostile.fileName), '--html', hostilePage, '--title', Hostile.title, '-q');
  } catch (error) {
    if (error.status !== 1) throw error;
  }
  for (const engine of ready) browsers.set(engine.name, await engine.launch());
});

after(async () => {
  for (const browser of browsers.values()) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

async function openPage(engine, file, width = 1024, height = 900, hash = '') {
  const page = await browsers.get(engine.name).newPage(width, height);
  await page.goto('file://' + file + hash);
  return page;
}

// The first slide held: the display start-up writes the flag once, then
// each display period at its start, with its slide fully on the screen.
// The demo holds its first slide for 3 s.
function untilFirstSlideHeld(page) {
  return page.waitFor(() => lanterna.state === 'playing' &&
                            lanterna.events.filter((event) => event.ev === 'flag').length === 2 &&
                            performance.now() - lanterna.events[lanterna.events.length - 1].wallMs > 200,
                      'the first slide held');
}

// Drops bytes on the page as a file of the given name, as a person's drop
// of a file does.
function dropFile(page, bytes, name) {
  return page.evaluate((base64, name) => {
    const binary = atob(base64);
    const data = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) data[i] = binary.charCodeAt(i);
    const transfer = new DataTransfer();
    transfer.items.add(new File([data], name));
    document.getElementById('screen').dispatchEvent(new DragEvent('drop', { dataTransfer: transfer, bubbles: true,
                                                                          cancelable: true }));
  }, Buffer.from(bytes).toString('base64'), name);
}

// The picture's place in the window, and the room there was for it.
function pictureBox(page) {
  return page.evaluate(() => {
    const box = document.getElementById('canvas').getBoundingClientRect();
    return { x: box.left, y: box.top, w: box.width, h: box.height,
             vw: document.documentElement.clientWidth, vh: window.innerHeight };
  });
}

// Each case runs in every installed engine, as "ENGINE: case".
function engineTest(name, body) {
  for (const engine of engines) {
    test(engine.name + ': ' + name, { skip: engine.available === true ? false : engine.available },
         () => body(engine));
  }
}

// The held slide's picture as drawn (lanterna.readPicture: the device pixel
// at the middle of each of the machine's pixels) against the exported PNG,
// and how the canvas is sized and enlarged.
function comparePicture(page, pngBase64) {
  return page.evaluate(async (pngBase64) => {
    const framesBefore = lanterna.frames.length;
    const image = new Image();
    image.src = 'data:image/png;base64,' + pngBase64;
    await image.decode();
    const slide = document.createElement('canvas');
    slide.width = 320;
    slide.height = 200;
    const slideContext = slide.getContext('2d');
    slideContext.drawImage(image, 0, 0);
    const expected = slideContext.getImageData(0, 0, 320, 200).data;
    const picture = lanterna.readPicture();
    const got = picture.data;
    let wrong = 0;
    let first = null;
    for (let i = 0; i < expected.length && got.length === expected.length; i += 4) {
      for (let c = 0; c < 3; ++c) {
        if (got[i + c] !== expected[i + c]) {
          if (first === null) first = { x: (i / 4) % 320, y: Math.floor(i / 4 / 320), got: got[i + c], want: expected[i + c] };
          ++wrong;
          break;
        }
      }
    }
    const canvas = document.getElementById('canvas');
    const box = canvas.getBoundingClientRect();
    return { size: [picture.width, picture.height], wrong, first, drawing: lanterna.drawing,
             canvas: [canvas.width, canvas.height], box: [box.width * devicePixelRatio, box.height * devicePixelRatio],
             rendering: getComputedStyle(canvas).imageRendering, unchanged: lanterna.frames.length === framesBefore };
  }, pngBase64);
}

// The ways of drawing: the engine's own choice (WebGL on a GPU, else the 2D
// canvas), and each of them chosen by the page's address.
const Drawings = [
  { hash: '', want: 'any' },
  { hash: '#draw=2d', want: '2d' },
  { hash: '#draw=webgl', want: 'webgl' },
];

engineTest('a held slide is the exported PNG, drawn either way, and the picture is whole and 4:3 at every size',
           async (engine) => {
  const png = fs.readFileSync(path.join(work, 'png', '01-SUNSET.png')).toString('base64');
  for (const { hash, want } of Drawings) {
    const page = await openPage(engine, showPage, 1024, 900, hash);
    const where = engine.name + (hash === '' ? '' : ' ' + hash);
    assert.equal(await page.evaluate(() => document.title), 'DEMO \u2014 Lanterna', where);
    assert.deepEqual(await page.evaluate(() => [...document.querySelectorAll('#slides li')].map((i) => i.textContent)),
                     ['Sunset over the lake', 'All 256 colours', 'A checkerboard', 'Concentric rings',
                      'Lanterna plasma'], where);
    // WebGL is chosen only where the engine has it at all.
    const hasWebGl = await page.evaluate(() => document.createElement('canvas').getContext('webgl') !== null);
    // WebKit masks its renderer's name: off Apple's machines (as here) that
    // tells nothing, and the page's own choice is the 2D canvas.
    const offApple = await page.evaluate(() => !/Mac|iPhone|iPad|iPod/.test(String(navigator.platform)));
    const own = engine.name === 'webkit' && offApple ? '2d' : 'any';
    const expected = want === 'webgl' && !hasWebGl ? '2d' : want === 'any' ? own : want;
    await untilFirstSlideHeld(page);
    const check = async (at) => {
      const result = await comparePicture(page, png);
      if (expected !== 'any') assert.equal(result.drawing, expected, at);
      assert.equal(result.unchanged, true, at + ': the slide changed while it was compared');
      assert.deepEqual(result.size, [320, 200], at);
      assert.equal(result.wrong, 0, at + ': pixels differ: ' + JSON.stringify(result.first));
      if (result.drawing === '2d') {
        // The canvas has the picture's own pixels, enlarged with sharp steps.
        assert.deepEqual(result.canvas, [320, 200], at);
        assert.match(result.rendering, /pixelated|crisp-edges/, at);
      } else {
        // The canvas has the device's pixels of its box.
        assert.ok(Math.abs(result.canvas[0] - result.box[0]) <= 1 && Math.abs(result.canvas[1] - result.box[1]) <= 1,
                  at + ': the canvas is ' + result.canvas + ', its box ' + result.box);
      }
    };
    await check(where);
    // The picture fills the room the page has, whole and at 4:3, up to 4K;
    // drawn again at a new size, it is the same (the slide is held 3 s).
    const sizes = hash === '' ? [[390, 844], [800, 600], [1920, 1080], [3840, 2160]] : [[800, 600]];
    for (const [width, height] of sizes) {
      await page.resize(width, height);
      await new Promise((resolve) => setTimeout(resolve, 300));
      const box = await pictureBox(page);
      const there = where + ' at ' + width + 'x' + height + ': ' + JSON.stringify(box);
      assert.ok(box.x >= 0 && box.y >= 0 && box.x + box.w <= box.vw + 0.5 && box.y + box.h <= box.vh + 0.5,
                'the picture is not whole in the window, ' + there);
      assert.ok(Math.abs(box.w * 3 - box.h * 4) <= 4, 'the picture is not 4:3, ' + there);
      assert.ok(box.w >= box.vw - 40 || box.h >= box.vh - 160, 'the picture does not fill the window, ' + there);
    }
    if (hash !== '') await check(where + ' at 800x600');
    await page.close();
  }
});

engineTest('a key ends the show with the credits, which stay, and Play again plays it afresh', async (engine) => {
  const headless = run('play', '--headless', demo, '--keys', '5').split('\n');
  headless.pop();   // after the last line end
  const page = await openPage(engine, showPage);
  await untilFirstSlideHeld(page);
  assert.equal(await page.evaluate(() => document.activeElement.id), 'canvas', engine.name + ': the focus');
  await page.pressKey(' ');
  await page.waitFor(() => lanterna.state === 'ended', 'the end of the show');
  const end = await page.evaluate(() => ({ code: lanterna.exitCode, lines: lanterna.textLines,
                                           rows: lanterna.screenRows, width: lanterna.pictureWidth,
                                           status: document.getElementById('status').textContent,
                                           again: document.getElementById('again').hidden }));
  assert.equal(end.code, 0, engine.name);
  assert.deepEqual(end.lines, headless, engine.name);
  // The credits: what the player wrote after its first line, on the screen.
  const rows = end.rows.slice();
  while (rows.length > 0 && rows[rows.length - 1] === '') rows.pop();
  const credits = headless.slice(1);
  while (credits.length > 0 && credits[credits.length - 1] === '') credits.pop();
  assert.ok(credits.length >= 1);
  assert.deepEqual(rows, credits, engine.name);
  assert.equal(end.width, 640, engine.name + ': the canvas shows the text screen');
  assert.match(end.status, /ended \(exit code 0\)/, engine.name);
  assert.equal(end.again, false, engine.name + ': the Play again button');
  // The credits stay: a second later the text screen is still there.
  await new Promise((resolve) => setTimeout(resolve, 1000));
  assert.equal(await page.evaluate(() => lanterna.state + ' ' + lanterna.pictureWidth), 'ended 640', engine.name);
  await page.evaluate(() => document.getElementById('again').click());
  await untilFirstSlideHeld(page);
  assert.deepEqual(await page.evaluate(() => [lanterna.textLines, document.getElementById('again').hidden]),
                   [headless.slice(0, 1), true], engine.name);
  await page.close();
});

engineTest('a dropped file plays; a wrong file stops it with a message in view; another show takes the heading',
           async (engine) => {
  const page = await openPage(engine, anyShowPage, 800, 600);
  await page.waitFor(() => lanterna.state === 'ready', 'the player to start');
  assert.equal(await page.evaluate(() => document.getElementById('drop').hidden), false, engine.name);

  await dropFile(page, fs.readFileSync(demo), 'Holiday pictures.exe');
  await untilFirstSlideHeld(page);
  const shown = () => page.evaluate(() => ({ root: lanterna.rootName, name: lanterna.fileName, lines: lanterna.textLines,
                                             heading: document.getElementById('heading').textContent,
                                             title: document.title,
                                             titles: [...document.querySelectorAll('#slides li')].map((i) => i.textContent) }));
  const first = await shown();
  assert.deepEqual([first.root, first.name, first.heading, first.title], ['DEMO', 'Holiday pictures.exe', 'DEMO',
                                                                        'DEMO \u2014 Lanterna'], engine.name);
  assert.deepEqual(first.lines, ['Lanterna Show Player (C) 2026 Lanterna Co'], engine.name);
  assert.equal(first.titles.length, 5, engine.name);

  // Not a show, in the middle of one: the show stops, and the message is
  // over the picture, in view.
  const cases = [
    { bytes: Buffer.from('just some text\n'), name: 'notes.txt', reason: /no MZ header/ },
    { bytes: Buffer.concat([Buffer.from('MZ'), Buffer.alloc(100)]), name: 'TINY.EXE', reason: /too short/ },
  ];
  for (const { bytes, name, reason } of cases) {
    await dropFile(page, bytes, name);
    await page.waitFor(() => lanterna.state === 'not-a-show', 'the message for ' + name);
    const message = await page.evaluate(() => {
      const box = document.getElementById('message');
      const at = box.getBoundingClientRect();
      return { hidden: box.hidden, text: box.textContent, inView: at.top >= 0 && at.bottom <= window.innerHeight,
               status: document.getElementById('status').textContent, title: document.title,
               slides: document.querySelectorAll('#slides li').length, exitCode: lanterna.exitCode };
    });
    assert.equal(message.hidden, false, engine.name);
    assert.equal(message.inView, true, engine.name + ': the message is out of view');
    assert.match(message.text, new RegExp(name.replace('.', '\\.') + '.* is not a Lanterna show file'), engine.name);
    assert.match(message.text, reason, engine.name);
    assert.notEqual(message.status, '', engine.name + ': the status line');
    assert.equal(message.title, 'Lanterna \u2014 play a show file', engine.name);
    assert.equal(message.slides, 0, engine.name);
  }

  // A file too large for the page: a message, and it is not read.
  await page.evaluate(() => { lanterna.maxFileBytes = 100000; });
  await dropFile(page, fs.readFileSync(demo), 'huge.exe');
  await page.waitFor(() => lanterna.state === 'not-a-show' && lanterna.fileName === 'huge.exe', 'the message for huge.exe');
  assert.match(await page.evaluate(() => lanterna.message), /huge\.exe.* is too large for this page \(0\.2 MB\)/,
               engine.name);
  await page.evaluate(() => { lanterna.maxFileBytes = 256 * 1024 * 1024; });

  // Another show: its own heading, tab title and slide list.
  await dropFile(page, fs.readFileSync(other), 'other.exe');
  await untilFirstSlideHeld(page);
  const second = await shown();
  assert.deepEqual([second.root, second.heading, second.title, second.titles.length],
                   ['OTHER', 'OTHER', 'OTHER \u2014 Lanterna', 5], engine.name);
  assert.deepEqual(page.errors, [], engine.name);
  await page.close();
});

engineTest('a fade spans 86 retrace waits, in real time', async (engine) => {
  const page = await openPage(engine, showPage);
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
  assert.equal(fade.length, 43, engine.name);
  const retrace = (event) => Math.floor(event.virtualMs * 70 / 1000);
  const gaps = fade.slice(1).map((write, i) => retrace(write) - retrace(fade[i]));
  assert.deepEqual(gaps.slice(0, 21), Array(21).fill(2), engine.name);
  assert.ok(gaps[21] === 2 || gaps[21] === 3, engine.name + ': the gap at black is ' + gaps[21]);
  assert.deepEqual(gaps.slice(22), Array(20).fill(2), engine.name);
  const virtualSeconds = (fade[42].virtualMs - fade[0].virtualMs) / 1000;
  const wallSeconds = (fade[42].wallMs - fade[0].wallMs) / 1000;
  // Within a few frames of its length on the virtual clock (84 or 85 frames, about 1.2 s).
  assert.ok(Math.abs(wallSeconds - virtualSeconds) <= 6 / 70,
            engine.name + ': the fade took ' + wallSeconds.toFixed(3) + ' s of wall time, ' +
            virtualSeconds.toFixed(3) + ' s virtual');
  // And its pictures were drawn, not left out as late.
  const pictures = (await page.evaluate(() => lanterna.frames))
    .filter((frame) => frame.virtualMs >= fade[0].virtualMs && frame.virtualMs <= fade[42].virtualMs);
  assert.ok(pictures.length >= 40, engine.name);
  const late = pictures.filter((frame) => !frame.drawn).length;
  assert.ok(late <= 6, engine.name + ': ' + late + ' of the fade\'s ' + pictures.length + ' pictures left out as late');
  await page.close();
});

engineTest('titles and names full of HTML and script are text: nothing runs, nothing is fetched', async (engine) => {
  const page = await openPage(engine, hostilePage);
  await page.waitFor(() => lanterna.state === 'playing', 'the show to play');
  const seen = await page.evaluate(() => ({
    ran: window.p !== undefined,
    fetched: performance.getEntriesByType('resource').map((entry) => entry.name),
    title: document.title,
    heading: document.getElementById('heading').textContent,
    slides: [...document.querySelectorAll('#slides li')].map((item) => item.textContent),
    elements: document.querySelectorAll('img, b, #slides script').length,
    fileName: lanterna.fileName,
  }));
  assert.equal(seen.ran, false, engine.name + ': a script ran');
  assert.deepEqual(seen.fetched, [], engine.name + ': fetched');
  assert.equal(seen.elements, 0, engine.name + ': elements made of the text');
  assert.equal(seen.heading, Hostile.title, engine.name);
  assert.equal(seen.title, Hostile.title + ' \u2014 Lanterna', engine.name);
  assert.deepEqual(seen.slides, Hostile.titles, engine.name);
  assert.equal(seen.fileName, Hostile.fileName, engine.name);
  await page.close();
  // The script's title key titles the page that lanterna build --html writes.
  const built = await openPage(engine, builtPage);
  await built.waitFor(() => lanterna.state === 'playing', 'the built page to play');
  assert.deepEqual(await built.evaluate(() => [document.title, window.p === undefined]),
                   [Hostile.title + ' \u2014 Lanterna', true], engine.name);
  await built.close();
});

// ---- Chromium only: the DevTools protocol's touch, file picker, hidden tab --------
const chromium = engines.find((engine) => engine.name === 'chromium');
const chromiumSkip = chromium.available === true ? false : chromium.available;

async function openChromium(file, width = 1024, height = 900) {
  return (await openPage(chromium, file, width, height)).raw;
}

async function until(page, predicate, what, seconds = 30, ...args) {
  try {
    await page.waitForFunction(predicate, { timeout: seconds * 1000, polling: 50 }, ...args);
  } catch (error) {
    const state = await page.evaluate(() => ({ state: lanterna.state, message: lanterna.message }));
    throw new Error('chromium: waiting for ' + what + ': ' + error.message + '; the page: ' + JSON.stringify(state));
  }
}

async function untilHeldChromium(page) {
  await until(page, () => lanterna.state === 'playing' &&
                          lanterna.events.filter((event) => event.ev === 'flag').length === 2 &&
                          performance.now() - lanterna.events[lanterna.events.length - 1].wallMs > 200,
              'the first slide held');
}

test('chromium: keys go to the show only while the picture has the focus', { skip: chromiumSkip }, async () => {
  const page = await openChromium(showPage);
  await untilHeldChromium(page);
  // Elsewhere, the page's keys are the browser's: ArrowDown scrolls, Tab moves on.
  await page.focus('#fullscreen');
  await page.keyboard.press('ArrowDown');
  await page.keyboard.press('Tab');
  await new Promise((resolve) => setTimeout(resolve, 500));
  assert.equal(await page.evaluate(() => lanterna.state), 'playing');
  await page.focus('#canvas');
  await page.keyboard.press('ArrowDown');
  await until(page, () => lanterna.state === 'ended', 'the end of the show');
  await page.close();
});

test('chromium: a tap is a key; a double tap is full screen', { skip: chromiumSkip }, async () => {
  const page = await openChromium(showPage, 390, 844);
  await page.evaluate(() => {
    window.fullScreens = 0;
    document.getElementById('screen').requestFullscreen = () => { window.fullScreens += 1; return Promise.resolve(); };
  });
  await untilHeldChromium(page);
  const box = await (await page.$('#canvas')).boundingBox();
  const x = box.x + box.width / 2, y = box.y + box.height / 2;
  await page.touchscreen.tap(x, y);
  await page.touchscreen.tap(x, y);
  await new Promise((resolve) => setTimeout(resolve, 800));
  assert.deepEqual(await page.evaluate(() => [lanterna.state, window.fullScreens]), ['playing', 1]);
  await page.touchscreen.tap(x, y);
  await until(page, () => lanterna.state === 'ended', 'the end of the show');
  await page.close();
});

test('chromium: a file opened with the button plays instead of the show that plays', { skip: chromiumSkip }, async () => {
  const page = await openChromium(anyShowPage);
  await until(page, () => lanterna.state === 'ready', 'the player to start');
  const renamed = path.join(work, 'another name.bin');
  fs.copyFileSync(demo, renamed);
  for (let round = 0; round < 2; ++round) {
    const input = await page.$('#open');
    await input.uploadFile(renamed);
    // The show that played is stopped, and the file opened plays from its start.
    await until(page, () => lanterna.fileName === 'another name.bin' && lanterna.state === 'playing',
                'the opened file to play');
    await untilHeldChromium(page);
  }
  assert.equal(await page.evaluate(() => lanterna.rootName), 'DEMO');
  await page.close();
});

test('chromium: Ctrl+Pause is Ctrl-Break: ^C and exit code 255', { skip: chromiumSkip }, async () => {
  const page = await openChromium(showPage);
  await untilHeldChromium(page);
  await page.keyboard.down('Control');
  await page.keyboard.press('Pause');
  await page.keyboard.up('Control');
  await until(page, () => lanterna.state === 'ended', 'the end of the show');
  const end = await page.evaluate(() => ({ code: lanterna.exitCode, lines: lanterna.textLines }));
  assert.equal(end.code, 255);
  assert.ok(end.lines.includes('^C'), JSON.stringify(end.lines));
  await page.close();
});

// After the page was hidden (a browser holds a hidden page's timers back),
// the show catches up with wall time; a stall while the page is shown is
// skipped over instead, as in the window.  Each stall is a busy main thread
// for a second while the first slide is held; the offset between wall and
// virtual time of the events after it tells which way the player went.
test('chromium: after a hidden tab the show catches up; a stall while shown is skipped', { skip: chromiumSkip },
     async () => {
  const page = await openChromium(showPage);
  await untilHeldChromium(page);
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
