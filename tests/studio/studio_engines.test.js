// The studio page, as `lanterna export --studio FILE` writes it, in
// Chromium, Firefox and WebKit (tests/web/engines.js), each where it is
// installed: five PNG pictures dropped on it build the show `lanterna
// build` makes of the script the page wrote, byte for byte, and so does the
// zip of that script and the pictures, unpacked by Python; and the page
// LanternaStudioOutputs.showPage makes of that show plays it, from a file
// and in the studio's preview frame: the slide it holds is the PNG
// `lanterna export -o DIR` writes of it.  The preview frame takes the keys,
// and a second preview stops the first.  A failure names its engine.  Real
// time in a real browser: generous bounds, no exact timings.
//
// Environment (tests/studio/CMakeLists.txt sets it): LANTERNA, the command;
// STUDIO_FIXTURE, the tool that draws the pictures; the engines' programs as
// tests/web's tests take them.  Exit code 77 when no engine can run here,
// or without python3.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');

const { engines, readyEngines, skip } = require('../web/engines.js');
const lanterna = process.env.LANTERNA;
const ready = readyEngines();
if (require('node:child_process').spawnSync('python3', ['--version']).status !== 0) {
  skip('python3 is not installed (Debian package python3)');
}

const work = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-studio-engines-'));
const studioPage = path.join(work, 'studio.html');
// Opaque pictures (a canvas keeps translucent pixels premultiplied, so a
// browser's translucent pixels are not exactly the command's), in colour
// (the command keeps a palette PNG's own palette, which a browser's pixels
// do not carry): four the fixture draws and one drawn here.
const pictures = ['sunset.png', 'lake 10.png', 'blocks.png', 'Rainbow 7.png', 'lake 2.png'];
const browsers = new Map();

// A PNG of 8-bit RGB (colour type 2), unfiltered rows.
function rgbPng(width, height, colourAt) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  const crc = (bytes) => {
    let c = 0xffffffff;
    for (const byte of bytes) c = crcTable[(c ^ byte) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  };
  const chunk = (type, data) => {
    const body = Buffer.concat([Buffer.from(type, 'ascii'), data]);
    const length = Buffer.alloc(4);
    length.writeUInt32BE(data.length);
    const sum = Buffer.alloc(4);
    sum.writeUInt32BE(crc(body));
    return Buffer.concat([length, body, sum]);
  };
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header.set([8, 2, 0, 0, 0], 8);
  const rows = Buffer.alloc(height * (1 + 3 * width));
  for (let y = 0; y < height; ++y) {
    for (let x = 0; x < width; ++x) rows.set(colourAt(x, y), y * (1 + 3 * width) + 1 + 3 * x);
  }
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
                        chunk('IDAT', require('node:zlib').deflateSync(rows)), chunk('IEND', Buffer.alloc(0))]);
}

function run(...args) {
  return execFileSync(lanterna, args, { cwd: work, encoding: 'utf8' });
}

before(async () => {
  execFileSync(process.env.STUDIO_FIXTURE, [work]);
  // Bands of hue with a diagonal ripple: many colours, for the quantizer.
  fs.writeFileSync(path.join(work, 'Rainbow 7.png'), rgbPng(400, 300, (x, y) => [
    (x * 255 / 399) & 0xff, (128 + 127 * Math.sin((x + y) / 17)) & 0xff, (y * 255 / 299) & 0xff]));
  run('export', '--studio', studioPage, '--quiet');
  for (const engine of ready) browsers.set(engine.name, await engine.launch());
});

after(async () => {
  for (const browser of browsers.values()) await browser.close();
  fs.rmSync(work, { recursive: true, force: true });
});

// Each case runs in every installed engine, as "ENGINE: case".
function engineTest(name, body) {
  for (const engine of engines) {
    test(engine.name + ': ' + name, { skip: engine.available === true ? false : engine.available },
         () => body(engine));
  }
}

// Waits until fn (evaluated in the page) is true; on time out says in which
// engine, what for, and what the studio and the page said.
async function waitIn(page, fn, what, seconds, ...args) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (await page.evaluate(fn, ...args)) return;
    if (Date.now() > end) {
      const state = await page.evaluate(() => JSON.stringify({
        studio: window.lanternaStudio && { state: window.lanternaStudio.state,
                                           messages: window.lanternaStudio.messages },
        player: window.lanterna && { state: window.lanterna.state, message: window.lanterna.message },
      }));
      throw new Error(page.engine + ': waited ' + seconds + ' s for ' + what + '; ' + state +
                      ' errors: ' + JSON.stringify(page.errors || []));
    }
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The first slide held by the player of the page itself (where = 'top') or
// of the studio's preview frame ('frame'): the display start-up writes the
// flag once, then each display period at its start, with its slide fully on
// the screen.
function untilFirstSlideHeld(page, where) {
  return waitIn(page, (where) => {
    const frame = where === 'top' ? null : document.querySelector('iframe.lanterna-preview');
    const player = where === 'top' ? window.lanterna : frame && frame.contentWindow && frame.contentWindow.lanterna;
    return !!player && player.state === 'playing' &&
           player.events.filter((event) => event.ev === 'flag').length === 2 &&
           performance.now() - player.events[player.events.length - 1].wallMs > 200;
  }, 'the first slide held (' + where + ')', 120, where);
}

// The player's picture against a PNG: the pixels that differ, and whether a
// frame came while they were compared.
function compareWithPng(page, where, png) {
  return page.evaluate(async (where, pngBase64) => {
    // The player's hook (window.lanterna): of the window itself, or of the
    // studio's preview frame.
    const inner = where === 'top' ? window : document.querySelector('iframe.lanterna-preview').contentWindow;
    const player = inner.lanterna;
    const framesBefore = player.frames.length;
    const image = new Image();
    image.src = 'data:image/png;base64,' + pngBase64;
    try {
      await image.decode();
    } catch (error) {
      // WebKit's WebDriver gives an error's stack, without its message.
      return { failed: 'the PNG did not decode: ' + error.name + ': ' + error.message };
    }
    const slide = document.createElement('canvas');
    slide.width = 320;
    slide.height = 200;
    const context = slide.getContext('2d');
    context.drawImage(image, 0, 0);
    const expected = context.getImageData(0, 0, 320, 200).data;
    // The picture as drawn (WebGL or a 2D canvas): the player's own reading
    // of it, the device pixel at the middle of each of the machine's pixels.
    const picture = player.readPicture();
    const got = picture.data;
    let wrong = 0;
    let first = null;
    for (let i = 0; i < expected.length && got.length === expected.length; i += 4) {
      for (let c = 0; c < 3; ++c) {
        if (got[i + c] !== expected[i + c]) {
          if (first === null) {
            first = { x: (i / 4) % 320, y: Math.floor(i / 4 / 320), got: got[i + c], want: expected[i + c] };
          }
          ++wrong;
          break;
        }
      }
    }
    return { width: picture.width, height: picture.height, wrong, first,
             unchanged: player.frames.length === framesBefore };
  }, where, png);
}

async function assertHoldsPng(page, where, png) {
  const result = await compareWithPng(page, where, png);
  const what = page.engine + ' (' + where + ')';
  assert.equal(result.failed, undefined, what);
  assert.equal(result.unchanged, true, what + ': the slide changed while it was compared');
  assert.deepEqual([result.width, result.height], [320, 200], what);
  assert.equal(result.wrong, 0, what + ': pixels differ: ' + JSON.stringify(result.first));
}

// The five pictures as files dropped on the page, through its hook.
function dropPictures(page) {
  const files = pictures.map((name) => [name, fs.readFileSync(path.join(work, name)).toString('base64')]);
  return page.evaluate((files) => {
    const list = files.map(([name, base64]) => {
      const binary = atob(base64);
      const bytes = new Uint8Array(binary.length);
      for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
      return new File([bytes], name, { type: 'image/png' });
    });
    window.testPictures = list;
    return window.lanternaStudio.addFiles(list);
  }, files);
}

engineTest('five PNGs dropped build the command\'s show, so does their zip, and the page made for it plays it',
           async (engine) => {
  const page = await browsers.get(engine.name).newPage(1024, 900);
  await page.goto('file://' + studioPage);
  await waitIn(page, () => window.lanternaStudio && window.lanternaStudio.state === 'ready', 'the studio to start',
               120);
  await dropPictures(page);
  await page.evaluate(() => {
    if (typeof window.lanternaStudio.build === 'function') window.lanternaStudio.build();
    else document.getElementById('build').click();
  });
  await waitIn(page, () => ['built', 'failed', 'error'].includes(window.lanternaStudio.state), 'the build', 300);
  const built = await page.evaluate(() => {
    const hook = window.lanternaStudio;
    let binary = '';
    for (const byte of hook.bytes || []) binary += String.fromCharCode(byte);
    return { state: hook.state, messages: hook.messages, script: hook.script, rootName: hook.rootName,
             bytes: btoa(binary) };
  });
  assert.equal(built.state, 'built', engine.name + ': ' + built.messages);

  // The command's show of the script the page wrote, from the same files.
  const script = path.join(work, engine.name + '.toml');
  fs.writeFileSync(script, built.script);
  const command = path.join(work, engine.name, built.rootName + '.EXE');
  fs.mkdirSync(path.dirname(command));
  run('build', script, '-o', command, '-q');
  const expected = fs.readFileSync(command);
  const got = Buffer.from(built.bytes, 'base64');
  let at = -1;
  for (let i = 0; i < Math.max(got.length, expected.length) && at < 0; ++i) if (got[i] !== expected[i]) at = i;
  assert.equal(at, -1, engine.name + `: the studio's show (${got.length} bytes) differs from the command's ` +
               `(${expected.length}) from offset ${at}`);

  // The zip of the script and the pictures, made in this engine, unpacked
  // by Python's zipfile, builds the same show.
  const zipped = await page.evaluate(async () => {
    const entries = [{ name: 'show.toml', bytes: window.lanternaStudio.script }];
    for (const file of window.testPictures) {
      entries.push({ name: file.name, bytes: new Uint8Array(await file.arrayBuffer()) });
    }
    let binary = '';
    for (const byte of LanternaStudioOutputs.zip(entries, { date: new Date() })) binary += String.fromCharCode(byte);
    return btoa(binary);
  });
  const zipFile = path.join(work, engine.name + '.zip');
  fs.writeFileSync(zipFile, Buffer.from(zipped, 'base64'));
  const unpacked = path.join(work, engine.name + '-unpacked');
  execFileSync('python3', ['-c', 'import sys, zipfile\nwith zipfile.ZipFile(sys.argv[1]) as z:\n' +
                                 '    assert z.testzip() is None\n    z.extractall(sys.argv[2])', zipFile, unpacked]);
  const fromZip = path.join(unpacked, built.rootName + '.EXE');
  run('build', path.join(unpacked, 'show.toml'), '-o', fromZip, '-q');
  assert.ok(fs.readFileSync(fromZip).equals(got), engine.name + ': the zip builds another show');

  // The page for it, as the studio makes it.
  const html = await page.evaluate(async (rootName) => {
    const hook = window.lanternaStudio;
    return LanternaStudioOutputs.showPage(hook.bytes, { fileName: rootName + '.EXE', slideTitles: ['one', 'two'] });
  }, built.rootName);
  const showPage = path.join(work, engine.name + '.html');
  fs.writeFileSync(showPage, html);
  const pngs = path.join(work, engine.name + '-png');
  run('export', command, '-o', pngs, '-q');
  const firstSlide = fs.readdirSync(pngs).filter((name) => name.endsWith('.png')).sort()[0];
  const png = fs.readFileSync(path.join(pngs, firstSlide)).toString('base64');

  // The preview: the same page in a frame of the studio, which has the
  // keys; a second preview in its place stops the first.
  await page.evaluate((html) => {
    const box = document.createElement('div');
    box.id = 'test-preview';
    // As large as the window a page from a file has here: WebKit's WebGL
    // drawing is not exact where a machine's pixel is less than two device
    // pixels (a frame of 640x600: 33,453 pixels one step off), which is the
    // player's drawing, not the frame's.
    box.style.cssText = 'width: 1000px; height: 780px';
    document.body.prepend(box);
    window.testPreview = LanternaStudioOutputs.preview(box, html);
    window.testFirstWindow = window.testPreview.frame.contentWindow;
  }, html);
  await untilFirstSlideHeld(page, 'frame');
  await assertHoldsPng(page, 'frame', png);
  const focus = await page.evaluate(() => {
    const frame = document.querySelector('iframe.lanterna-preview');
    return [document.activeElement === frame, frame.contentDocument.activeElement.id];
  });
  assert.deepEqual(focus, [true, 'canvas'], engine.name + ': the preview frame and its picture have the focus');
  await page.pressKey(' ');
  await waitIn(page, () => document.querySelector('iframe.lanterna-preview').contentWindow.lanterna.state === 'ended',
               'a key in the preview to end its show', 60);

  await page.evaluate((html) => {
    window.testPreview = LanternaStudioOutputs.preview(document.getElementById('test-preview'), html);
  }, html);
  const replaced = await page.evaluate(() => [document.querySelectorAll('iframe').length,
                                              window.testFirstWindow.closed]);
  assert.deepEqual(replaced, [1, true], engine.name + ': one frame, the first one gone');
  await untilFirstSlideHeld(page, 'frame');
  await page.evaluate(() => window.testPreview.stop());
  assert.equal(await page.evaluate(() => document.querySelectorAll('iframe').length), 0, engine.name + ': stop()');
  assert.deepEqual(page.errors || [], [], engine.name + ': errors in the studio page');

  // The page saved as a file plays the show on its own (in the same window:
  // WebKit's driver has one session at a time).
  await page.goto('file://' + showPage);
  assert.equal(await page.evaluate(() => document.title), built.rootName + ' \u2014 Lanterna', engine.name);
  await untilFirstSlideHeld(page, 'top');
  await assertHoldsPng(page, 'top', png);
  assert.deepEqual(page.errors || [], [], engine.name + ': errors in the show\'s page');
  await page.close();
});

// Downloads, where the browser can be told where to save them (the
// DevTools protocol: Chromium).  Three at once, as the page's buttons may
// give them: bytes, text in UTF-8 under a name in any characters, a zip.
const chromium = engines.find((engine) => engine.name === 'chromium');
test('chromium: downloads are saved under their names with their bytes',
     { skip: chromium.available === true ? false : chromium.available }, async () => {
  const browser = browsers.get('chromium');
  const saved = path.join(work, 'downloads');
  fs.mkdirSync(saved);
  const session = await browser.raw.target().createCDPSession();
  await session.send('Browser.setDownloadBehavior', { behavior: 'allow', downloadPath: saved });
  const page = await browser.newPage(800, 600);
  await page.goto('file://' + studioPage);
  const files = await page.evaluate(() => {
    const outputs = window.LanternaStudioOutputs;
    const zip = outputs.zip([{ name: 'show.toml', bytes: '[[slide]]\n' }]);
    outputs.download('SHOW.EXE', new Uint8Array([0x4d, 0x5a, 0, 255, 128]), 'application/octet-stream');
    outputs.download('Soirée 🌅.html', '<p>é \u2014 \u263a</p>', 'text/html');
    outputs.download('SHOW.zip', zip, 'application/zip');
    return { 'SHOW.EXE': [0x4d, 0x5a, 0, 255, 128],
             'Soirée 🌅.html': Array.from(new TextEncoder().encode('<p>é \u2014 \u263a</p>')),
             'SHOW.zip': Array.from(zip) };
  });
  const end = Date.now() + 60000;
  const done = () => Object.keys(files).every((name) => fs.existsSync(path.join(saved, name))) &&
                     !fs.readdirSync(saved).some((name) => name.endsWith('.crdownload'));
  while (!done()) {
    if (Date.now() > end) assert.fail('chromium: the downloads did not come in 60 s: ' + fs.readdirSync(saved));
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
  for (const [name, bytes] of Object.entries(files)) {
    assert.deepEqual([...fs.readFileSync(path.join(saved, name))], bytes, 'chromium: ' + name);
  }
  assert.deepEqual(fs.readdirSync(saved).sort(), Object.keys(files).sort(), 'chromium: nothing else saved');
  await page.close();
});
