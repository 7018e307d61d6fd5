// The studio page, as `lanterna export --studio FILE` writes it, in
// headless chromium (puppeteer-core, from tests/web's node_modules): the
// slide list (pictures chosen or a folder dropped, in natural order;
// reordering; removing), per-slide settings that change only their own
// record, pictures the show cannot use left out with a message beside
// them, names and titles shown as text, the layout on a phone's screen,
// and the show built byte for byte as `lanterna build` makes it of the
// script the page wrote.  Each case waits on the page's test hook
// (window.lanternaStudio), never on time.  Exit code 77 (skipped) without
// chromium or puppeteer-core.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync } = require('node:child_process');

const { puppeteer, chromium } = require('../web/engines.js').chromiumOrSkip();

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-studio-page-'));
let browser;

// The record layout of docs/show-file.md.
const CatalogueAt = 25001;
const RecordSize = 835;
const RecordDuration = 821;

// A PNG of width x height grey pixels, all 0: small however large.
function greyPng(width, height) {
  const crcTable = Array.from({ length: 256 }, (_, n) => {
    let c = n;
    for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
    return c >>> 0;
  });
  function crc(bytes) {
    let c = 0xffffffff;
    for (const b of bytes) c = crcTable[(c ^ b) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function chunk(type, data) {
    const head = Buffer.alloc(8);
    head.writeUInt32BE(data.length, 0);
    head.write(type, 4, 'latin1');
    const tail = Buffer.alloc(4);
    tail.writeUInt32BE(crc(Buffer.concat([head.subarray(4), data])), 0);
    return Buffer.concat([head, data, tail]);
  }
  const header = Buffer.alloc(13);
  header.writeUInt32BE(width, 0);
  header.writeUInt32BE(height, 4);
  header[8] = 8;  // bit depth
  header[9] = 0;  // grey
  const rows = zlib.deflateSync(Buffer.alloc((width + 1) * height), { level: 9 });
  return Buffer.concat([Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), chunk('IHDR', header),
    chunk('IDAT', rows), chunk('IEND', Buffer.alloc(0))]);
}

before(async () => {
  execFileSync(process.env.STUDIO_FIXTURE, [folder]);
  execFileSync(process.env.LANTERNA, ['export', '--studio', path.join(folder, 'studio.html'), '--quiet']);
  browser = await puppeteer.launch({
    executablePath: chromium,
    headless: 'new',
    args: ['--no-sandbox', '--disable-gpu'],
  });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

// A new page of the studio, ready; errors collects the page's uncaught ones.
async function studio(viewport) {
  const page = await browser.newPage();
  if (viewport) await page.setViewport(viewport);
  page.errors = [];
  page.on('pageerror', (error) => page.errors.push(String(error)));
  await page.goto('file://' + path.join(folder, 'studio.html'));
  await page.waitForFunction(() => window.lanternaStudio.state === 'ready', { timeout: 60000 });
  return page;
}

// Chooses files with the page's picture button; waits until the list has
// count slides and every thumbnail is made.
async function choose(page, files, count) {
  const input = await page.$('#open');
  await input.uploadFile(...files);
  await settled(page, count);
}

async function settled(page, count) {
  await page.waitForFunction((n) => window.lanternaStudio.current().slides.length === n &&
    window.lanternaStudio.thumbnailsPending === 0, { timeout: 120000 }, count);
}

async function build(page) {
  return page.evaluate(async () => {
    await window.lanternaStudio.build();
    const hook = window.lanternaStudio;
    return { state: hook.state, messages: hook.messages, script: hook.script, rootName: hook.rootName,
             bytes: Array.from(hook.bytes || []) };
  });
}

function slidesOf(page) {
  return page.evaluate(() => window.lanternaStudio.current().slides.map((slide) => ({
    name: slide.name, number: slide.number, state: slide.state, messages: slide.messages,
    hasPicture: slide.hasPicture })));
}

function firstDifference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i) {
    if (a[i] !== b[i]) return i;
  }
  return -1;
}

function commandBuild(script, name) {
  const scriptPath = path.join(folder, name + '.toml');
  fs.writeFileSync(scriptPath, script);
  const out = path.join(folder, name + '.EXE');
  execFileSync(process.env.LANTERNA, ['build', scriptPath, '-o', out, '--quiet', '--force']);
  return fs.readFileSync(out);
}

test('the page builds the command\'s show from the chosen pictures', async () => {
  const page = await studio();
  // Opaque pictures: a canvas keeps translucent pixels premultiplied, so a
  // browser's translucent pixels are not exactly the command's.
  const pictures = ['lake 10.png', 'sunset.png', 'blocks.png', 'lake 2.png'];
  await choose(page, pictures.map((name) => path.join(folder, name)), pictures.length);
  const listed = await page.$$eval('#slides .name', (names) => names.map((name) => name.textContent));
  assert.deepEqual(listed, ['blocks.png', 'lake 2.png', 'lake 10.png', 'sunset.png']);
  for (const slide of await slidesOf(page)) assert.ok(slide.hasPicture, slide.name + ' has no thumbnail');

  await page.type('#name', 'Page show');
  assert.equal(await page.$eval('#dos-name', (e) => e.textContent), 'The show file: PAGE_SHO.EXE');
  await page.select('#fit', 'fill');
  await page.click('#build');
  await page.waitForFunction(() => ['built', 'failed', 'error'].includes(window.lanternaStudio.state),
    { timeout: 120000 });
  const result = await build(page);  // the same build again, from the page's cache
  assert.equal(result.state, 'built', result.messages);
  assert.equal(result.rootName, 'PAGE_SHO');
  assert.match(await page.$eval('#download-exe', (e) => e.textContent), /PAGE_SHO\.EXE/);
  assert.deepEqual(page.errors, []);

  const expected = commandBuild(result.script, 'chosen');
  const got = Buffer.from(result.bytes);
  assert.equal(firstDifference(got, expected), -1,
    `the page's show (${got.length} bytes) differs from the command's (${expected.length})`);
  await page.close();
});

test('a dropped folder is listed in natural order and names the show', async () => {
  const page = await studio();
  const png = fs.readFileSync(path.join(folder, 'blocks.png')).toString('base64');
  // A drop as the browser hands over a folder: entries, read in batches.
  await page.evaluate((png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    function file(name, data, type) {
      return { isFile: true, isDirectory: false, name, file: (done) => done(new File([data], name, { type })) };
    }
    function directory(name, children) {
      return {
        isFile: false, isDirectory: true, name,
        createReader() {
          let given = false;
          // Two batches, then none, as readEntries gives a large folder.
          const batches = [children.slice(0, 3), children.slice(3)];
          return { readEntries: (done) => done(given ? [] : batches.shift() || (given = true, [])) };
        },
      };
    }
    const folder = directory('My Photos 2024', [
      file('img10.png', bytes, 'image/png'), file('notes.txt', 'not a picture', 'text/plain'),
      file('img2.png', bytes, 'image/png'), file('.hidden.png', bytes, 'image/png'),
      file('IMG1.png', bytes, 'image/png'),
      directory('more', [file('img3.png', bytes, 'image/png')]),
    ]);
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(drop, 'dataTransfer', {
      value: { items: [{ kind: 'file', webkitGetAsEntry: () => folder, getAsFile: () => null }], files: [] },
    });
    document.getElementById('drop').dispatchEvent(drop);
  }, png);
  await settled(page, 4);
  const slides = await slidesOf(page);
  assert.deepEqual(slides.map((s) => s.name), ['IMG1.png', 'img2.png', 'img10.png', 'img3.png']);
  assert.equal(await page.$eval('#name', (e) => e.value), 'My Photos 2024');
  assert.equal(await page.$eval('#dos-name', (e) => e.textContent), 'The show file: MY_PHOTO.EXE');
  assert.match(await page.$eval('#messages', (e) => e.textContent), /Left out 1 file of the folder that is not a picture: My Photos 2024\/notes\.txt/);
  const result = await build(page);
  assert.equal(result.state, 'built', result.messages);
  assert.equal(result.rootName, 'MY_PHOTO');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a folder chosen with the folder button is listed in natural order and names the show', async () => {
  const trip = path.join(folder, 'Trip 10');
  fs.mkdirSync(trip, { recursive: true });
  for (const name of ['img10.png', 'img2.png', 'IMG1.png']) fs.copyFileSync(path.join(folder, 'blocks.png'), path.join(trip, name));
  fs.writeFileSync(path.join(trip, 'readme.txt'), 'not a picture\n');
  const page = await studio();
  await (await page.$('#open-folder')).uploadFile(trip);
  await settled(page, 3);
  assert.deepEqual((await slidesOf(page)).map((s) => s.name), ['IMG1.png', 'img2.png', 'img10.png']);
  assert.equal(await page.$eval('#dos-name', (e) => e.textContent), 'The show file: TRIP_10.EXE');
  assert.match(await page.$eval('#messages', (e) => e.textContent), /not a picture: readme\.txt/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the show\'s name is made a DOS name as the command makes one of a folder\'s name', async () => {
  const page = await studio();
  // Letters of other scripts too, which the command spells in Latin.
  const names = ['My Photos 2024', 'Été à Paris', 'Straße', 'Œuvre complète', '__x__', 'a.b.c', 'Lake (2) ~ {b}',
    'con', '...', 'Москва 2024', 'Αθήνα', 'Łódź', '東京'];
  for (const name of names) {
    // The command's: the name `lanterna init` writes for a folder of that name.
    const dir = path.join(folder, 'names', name);
    fs.mkdirSync(dir, { recursive: true });
    fs.copyFileSync(path.join(folder, 'blocks.png'), path.join(dir, 'blocks.png'));
    const script = path.join(folder, 'names', name + '.toml');
    execFileSync(process.env.LANTERNA, ['init', dir, '-o', script, '--force'], { stdio: 'ignore' });
    const made = /^name = "(.*)"$/m.exec(fs.readFileSync(script, 'utf8'));
    await page.$eval('#name', (input, value) => {
      input.value = value;
      input.dispatchEvent(new Event('input'));
    }, name);
    // The page shows the engine's name once its worker answers.
    const want = made ? 'The show file: ' + made[1] + '.EXE' : '';
    await page.waitForFunction((text) => {
      const shown = document.getElementById('dos-name').textContent;
      return text ? shown === text : /^No DOS name/.test(shown);
    }, { timeout: 30000 }, want).catch(() => {});
    const shown = await page.$eval('#dos-name', (e) => e.textContent);
    if (made) assert.equal(shown, 'The show file: ' + made[1] + '.EXE', name);
    else assert.match(shown, /^No DOS name can be made of it .*: the show file is SHOW\.EXE$/, name);
  }
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('slides move by dragging, by their buttons and by the keyboard, and go when removed', async () => {
  // Tall enough that all four slides are in view, for the mouse to reach.
  const page = await studio({ width: 1280, height: 1400 });
  const pictures = ['blocks.png', 'lake 2.png', 'lake 10.png', 'sunset.png'];
  await choose(page, pictures.map((name) => path.join(folder, name)), 4);
  const names = async () => (await slidesOf(page)).map((s) => s.name);

  // The fourth slide's handle dragged onto the left half of the first.
  const handle = (await page.$$('#slides .handle'))[3];
  const from = await handle.boundingBox();
  const onto = await (await page.$$('#slides .slide'))[0].boundingBox();
  await page.mouse.move(from.x + from.width / 2, from.y + from.height / 2);
  await page.mouse.down();
  await page.mouse.move(onto.x + onto.width / 4, onto.y + onto.height / 2, { steps: 4 });
  await page.mouse.up();
  assert.deepEqual(await names(), ['sunset.png', 'blocks.png', 'lake 2.png', 'lake 10.png']);

  await (await page.$$('#slides .later'))[0].click();
  assert.deepEqual(await names(), ['blocks.png', 'sunset.png', 'lake 2.png', 'lake 10.png']);
  await (await page.$$('#slides .earlier'))[3].click();
  assert.deepEqual(await names(), ['blocks.png', 'sunset.png', 'lake 10.png', 'lake 2.png']);
  await (await page.$$('#slides .remove'))[1].click();
  assert.deepEqual(await names(), ['blocks.png', 'lake 10.png', 'lake 2.png']);
  // The keyboard: an arrow key on the handle moves the slide, and the
  // focus stays with it.
  await (await page.$$('#slides .handle'))[0].focus();
  await page.keyboard.press('ArrowRight');
  await page.keyboard.press('ArrowRight');
  assert.deepEqual(await names(), ['lake 10.png', 'lake 2.png', 'blocks.png']);
  assert.equal(await page.evaluate(() => document.activeElement.getAttribute('aria-label')), 'Drag to move blocks.png');

  const result = await build(page);
  assert.equal(result.state, 'built', result.messages);
  assert.deepEqual([...result.script.matchAll(/^image = "(.*)"$/gm)].map((m) => m[1]),
    ['lake 10.png', 'lake 2.png', 'blocks.png']);
  await page.click('#clear');
  assert.deepEqual(await names(), []);
  assert.equal(await page.$eval('#status', (e) => e.textContent), 'Add pictures to make a show.');
  assert.equal(await page.$eval('#build', (e) => e.disabled), true);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('one slide\'s duration changes only its record\'s duration', async () => {
  const page = await studio();
  const pictures = ['blocks.png', 'lake 2.png', 'sunset.png'];
  await choose(page, pictures.map((name) => path.join(folder, name)), 3);
  const before = await build(page);
  assert.equal(before.state, 'built', before.messages);

  await page.evaluate(() => window.lanternaStudio.select(1));
  await page.type('#s-duration', '2.5');
  const edited = await build(page);
  assert.equal(edited.state, 'built', edited.messages);
  const slides = await page.evaluate(() => window.lanternaStudio.current().slides.map((s) => s.settings));
  assert.deepEqual(slides, [{}, { duration: 2.5 }, {}]);

  assert.equal(edited.bytes.length, before.bytes.length);
  const at = CatalogueAt + RecordSize * 1 + RecordDuration;
  const differ = [];
  for (let i = 0; i < before.bytes.length; ++i) if (before.bytes[i] !== edited.bytes[i]) differ.push(i);
  assert.ok(differ.length > 0, 'the duration did not change the show');
  assert.ok(differ.every((i) => i >= at && i < at + 6), `bytes ${differ.join(', ')} differ; only ${at}..${at + 5} may`);
  // 2.5 s as a Real48.
  assert.deepEqual(edited.bytes.slice(at, at + 6), [0x82, 0, 0, 0, 0, 0x20]);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a picture the show cannot use gets a message beside it, and the rest is built', async () => {
  const bad = path.join(folder, 'bad');
  fs.mkdirSync(bad, { recursive: true });
  fs.writeFileSync(path.join(bad, 'a notes.txt'), 'These are not the pictures you are looking for.\n');
  const good = fs.readFileSync(path.join(folder, 'blocks.png'));
  fs.writeFileSync(path.join(bad, 'b broken.png'), Buffer.concat([good.subarray(0, 60), Buffer.alloc(200, 0x5a)]));
  fs.writeFileSync(path.join(bad, 'c huge.png'), greyPng(10000, 10000));  // 100 megapixels
  fs.writeFileSync(path.join(bad, 'd tiny.png'), greyPng(40, 30));  // enlarged 6.7 times: a warning, and in the show
  // A kind of picture Chromium does not read, whose message says which browser does.
  fs.writeFileSync(path.join(bad, 'z photo.heic'), Buffer.concat([Buffer.from('\0\0\0\x18ftypheic'), Buffer.alloc(64)]));
  const page = await studio();
  await choose(page, [path.join(bad, 'a notes.txt'), path.join(bad, 'b broken.png'), path.join(bad, 'c huge.png'),
    path.join(bad, 'd tiny.png'), path.join(folder, 'blocks.png'), path.join(folder, 'sunset.png'),
    path.join(bad, 'z photo.heic')], 7);
  let slides = await slidesOf(page);
  assert.deepEqual(slides.map((s) => [s.name, s.state, s.number]), [
    ['a notes.txt', 'left-out', 0], ['b broken.png', 'left-out', 0], ['blocks.png', 'ready', 1],
    ['c huge.png', 'left-out', 0], ['d tiny.png', 'ready', 2], ['sunset.png', 'ready', 3],
    ['z photo.heic', 'left-out', 0]]);
  const notes = await page.$$eval('#slides .slide', (items) => items.map((item) => item.querySelector('.notes').textContent));
  assert.match(notes[6], /only Safari reads HEIC/);
  for (const k of [0, 1, 3, 6]) {
    assert.ok(slides[k].messages.length > 0, slides[k].name + ' has no message');
    assert.match(notes[k], /Left out of the show/);
  }
  assert.equal(notes[2], '');
  const result = await build(page);
  assert.equal(result.state, 'built', result.messages);
  assert.deepEqual([...result.script.matchAll(/^image = "(.*)"$/gm)].map((m) => m[1]),
    ['blocks.png', 'd tiny.png', 'sunset.png']);
  assert.equal(result.bytes[25000], 3);
  slides = await slidesOf(page);
  assert.ok(slides[4].messages.some((m) => /40x30 and enlarged/.test(m)), slides[4].messages.join('\n'));
  assert.match(await page.$$eval('#slides .notes', (n) => n[4].textContent), /^This picture is 40x30 and enlarged/);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a show made before the thumbnails are done leaves out what the build cannot use', async () => {
  const page = await studio();
  const png = fs.readFileSync(path.join(folder, 'blocks.png')).toString('base64');
  const result = await page.evaluate(async (png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const hook = window.lanternaStudio;
    hook.addFiles([new File([bytes], 'a.png', { type: 'image/png' }), new File(['no picture'], 'b.png'),
      new File([bytes], 'c.png', { type: 'image/png' })]);
    await hook.build();
    return { state: hook.state, count: hook.bytes && hook.bytes[25000], script: hook.script, messages: hook.messages };
  }, png);
  assert.equal(result.state, 'built', result.messages);
  assert.equal(result.count, 2);
  assert.deepEqual([...result.script.matchAll(/^image = "(.*)"$/gm)].map((m) => m[1]), ['a.png', 'c.png']);
  await settled(page, 3);
  const slides = await slidesOf(page);
  assert.deepEqual(slides.map((s) => [s.name, s.number, s.state]), [['a.png', 1, 'ready'], ['b.png', 0, 'left-out'],
    ['c.png', 2, 'ready']]);
  assert.ok(slides[1].messages.length > 0);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('an error in a slide\'s settings is told beside it and leaves it in, to be put right', async () => {
  const page = await studio();
  await choose(page, ['blocks.png', 'sunset.png'].map((name) => path.join(folder, name)), 2);
  await page.evaluate(() => window.lanternaStudio.select(1));
  // A control character (a tab, pasted) is no title.
  await page.$eval('#s-title', (input) => {
    input.value = 'Sun\tset';
    input.dispatchEvent(new Event('input'));
  });
  const failed = await build(page);
  assert.equal(failed.state, 'failed');
  let slides = await slidesOf(page);
  assert.deepEqual(slides.map((s) => [s.number, s.state]), [[1, 'ready'], [2, 'ready']]);
  // The message names the title (its tab escaped or not).
  assert.ok(slides[1].messages.some((m) => /title "Sun(\t|\\t|\\x09)set"/.test(m)), slides[1].messages.join('\n'));
  assert.match(await page.$$eval('#slides .notes', (n) => n[1].textContent), /title "Sun(\t|\\t|\\x09)set"/i);
  await page.$eval('#s-title', (input) => {
    input.value = 'Sunset';
    input.dispatchEvent(new Event('input'));
  });
  const fixed = await build(page);
  assert.equal(fixed.state, 'built', fixed.messages);
  assert.equal(fixed.bytes[25000], 2);
  slides = await slidesOf(page);
  assert.deepEqual(slides[1].messages, []);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('past the most slides a show holds, the rest are left out, each saying so', async () => {
  const page = await studio();
  const png = greyPng(32, 20).toString('base64');
  const limit = await page.evaluate(async (png) => {
    const bytes = Uint8Array.from(atob(png), (c) => c.charCodeAt(0));
    const files = Array.from({ length: 72 }, (_, k) => new File([bytes], `p${k + 1}.png`, { type: 'image/png' }));
    await window.lanternaStudio.addFiles(files);
    return 70;
  }, png);
  await settled(page, 72);
  const slides = await slidesOf(page);
  assert.deepEqual(slides.slice(limit - 1).map((s) => [s.name, s.number, s.state]),
    [['p70.png', 70, 'ready'], ['p71.png', 0, 'left-out'], ['p72.png', 0, 'left-out']]);
  assert.match(await page.$$eval('#slides .notes', (n) => n[70].textContent), /a show holds at most 70 slides/);
  const result = await build(page);
  assert.equal(result.state, 'built', result.messages);
  assert.equal(result.bytes[25000], 70);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('names and titles full of markup are shown as text and nothing runs', async () => {
  const odd = path.join(folder, 'odd');
  fs.mkdirSync(odd, { recursive: true });
  const name = '<img src=x onerror="window.pwned=1">&amp;[1].png';
  fs.copyFileSync(path.join(folder, 'blocks.png'), path.join(odd, name));
  const page = await studio();
  await choose(page, [path.join(odd, name)], 1);
  const title = '</title><script>window.pwned=2</script><b onclick="window.pwned=3">x</b>';
  await page.type('#title', title);
  await page.evaluate(() => window.lanternaStudio.select(0));
  await page.type('#s-title', '<svg onload="window.pwned=4">');
  await page.type('#name', '<script>');
  const result = await build(page);
  assert.equal(result.state, 'built', result.messages);
  const seen = await page.evaluate(() => ({
    pwned: typeof window.pwned,
    name: document.querySelector('#slides .name').textContent,
    legend: document.getElementById('slide-legend').textContent,
    injected: document.querySelectorAll('main img, main svg, main script, main b').length,
  }));
  assert.deepEqual(seen, { pwned: 'undefined', name, legend: 'Slide 1: ' + name, injected: 0 });
  assert.equal(result.rootName, 'SCRIPT');
  // The script names the picture by a name a file system takes, and keeps
  // the title: `lanterna build` takes it as it is.
  assert.match(result.script, /^image = "_img src=x onerror=_window.pwned=1__&amp;_1_.png"$/m);
  assert.match(result.script, /^title = "<svg onload=\\"window.pwned=4\\">"$/m);
  // The preview's page shows the show's title as text too.
  await page.click('#play');
  const frame = await playing(page);
  const inFrame = await frame.evaluate(() => ({ pwned: typeof window.pwned, title: document.title,
    injected: document.querySelectorAll('img, svg, b').length }));
  assert.equal(inFrame.pwned, 'undefined');
  assert.equal(inFrame.injected, 0);
  assert.ok(inFrame.title.startsWith(title), inFrame.title);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('on a phone\'s screen the page is one column, nothing overflows, and the buttons are large', async () => {
  const page = await studio({ width: 390, height: 844, isMobile: true, hasTouch: true, deviceScaleFactor: 3 });
  await choose(page, ['blocks.png', 'sunset.png'].map((name) => path.join(folder, name)), 2);
  const layout = await page.evaluate(() => {
    const box = (e) => e.getBoundingClientRect();
    const small = [];
    // The file inputs are hidden in their labels (.open), which are the buttons.
    document.querySelectorAll('button, .open, select, input:not([type=checkbox]):not([type=file])').forEach((e) => {
      if (e.closest('[hidden]')) return;
      const b = box(e);
      if (b.height < 44 || b.width < 44) small.push(`${e.id || e.className || e.textContent}: ${b.width}x${b.height}`);
    });
    const wide = [];
    document.querySelectorAll('main *').forEach((e) => {
      if (!e.closest('[hidden]') && box(e).right > 390.5) wide.push(e.id || e.className || e.tagName);
    });
    return {
      scrollWidth: document.documentElement.scrollWidth,
      small, wide,
      oneColumn: box(document.querySelector('aside')).top >= box(document.getElementById('slides')).bottom,
    };
  });
  assert.deepEqual(layout.wide, []);
  assert.ok(layout.scrollWidth <= 390, `the page is ${layout.scrollWidth} px wide`);
  assert.deepEqual(layout.small, []);
  assert.ok(layout.oneColumn, 'the settings are not below the slides');
  assert.deepEqual(page.errors, []);
  await page.close();
});

// The preview's frame, once its player has put a picture on the screen.
async function playing(page) {
  const element = await page.waitForSelector('#preview iframe', { timeout: 60000 });
  const frame = await element.contentFrame();
  assert.ok(frame, 'no preview frame');
  await frame.waitForFunction(() => window.lanterna && window.lanterna.pictures > 0, { timeout: 120000 });
  return frame;
}

test('the preview plays the show, from the chosen slide, and one change', async () => {
  const page = await studio({ width: 1280, height: 1000 });
  const pictures = ['blocks.png', 'lake 2.png', 'sunset.png'];
  await choose(page, pictures.map((name) => path.join(folder, name)), 3);
  const previewed = () => page.evaluate(() => {
    const shown = window.lanternaStudio.preview;
    window.lanternaStudio.preview = null;
    return shown && { which: shown.which, script: shown.script, bytes: Array.from(shown.bytes) };
  });
  const images = (script) => [...script.matchAll(/^image = "(.*)"$/gm)].map((m) => m[1]);

  await page.click('#play');
  await page.waitForFunction(() => window.lanternaStudio.preview, { timeout: 120000 });
  const all = await previewed();
  await playing(page);
  assert.deepEqual(images(all.script), pictures);
  assert.deepEqual(all.bytes, await page.evaluate(() => Array.from(window.lanternaStudio.bytes)));

  await page.evaluate(() => window.lanternaStudio.select(1));
  await page.click('#play-here');
  await page.waitForFunction(() => window.lanternaStudio.preview, { timeout: 120000 });
  const here = await previewed();
  await playing(page);
  assert.deepEqual(images(here.script), ['lake 2.png', 'sunset.png']);
  assert.equal(here.bytes[25000], 2);

  // The change from the last slide is to the first; the show ends after it.
  await page.evaluate(() => window.lanternaStudio.select(2));
  await page.click('#play-change');
  await page.waitForFunction(() => window.lanternaStudio.preview, { timeout: 120000 });
  const change = await previewed();
  await playing(page);
  assert.deepEqual(images(change.script), ['sunset.png', 'blocks.png']);
  const options = CatalogueAt + RecordSize + 829;  // the second record's option letters
  assert.deepEqual(change.bytes.slice(options, options + 2), [1, 'X'.charCodeAt(0)]);

  await page.click('#close-preview');
  assert.equal(await page.$('#preview iframe'), null);
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('the downloads: the show, its page, and a zip that lanterna build makes the same show of', async () => {
  const page = await studio();
  const pictures = ['blocks.png', 'lake 2.png', 'sunset.png'];
  await choose(page, pictures.map((name) => path.join(folder, name)), 3);
  await page.type('#name', 'Out');
  await page.type('#title', 'Über <den> Wolken');
  await page.evaluate(() => {
    // What the page hands to be saved, as bytes.
    window.saved = {};
    window.LanternaStudioOutputs.download = (name, data, type) => {
      window.saved[name] = { type, bytes: Array.from(typeof data === 'string' ? new TextEncoder().encode(data) : data) };
    };
  });
  for (const [button, name] of [['#download-exe', 'OUT.EXE'], ['#download-page', 'OUT.html'], ['#download-zip', 'OUT.zip']]) {
    await page.click(button);
    await page.waitForFunction((n) => window.saved[n], { timeout: 120000 }, name);
  }
  const saved = await page.evaluate(() => window.saved);
  const show = Buffer.from(saved['OUT.EXE'].bytes);
  assert.deepEqual(show, Buffer.from(await page.evaluate(() => Array.from(window.lanternaStudio.bytes))));
  const html = Buffer.from(saved['OUT.html'].bytes).toString('utf8');
  assert.match(html, /<title>Über &lt;den&gt; Wolken/);

  const unpacked = path.join(folder, 'unzipped');
  fs.rmSync(unpacked, { recursive: true, force: true });
  const zipFile = path.join(folder, 'OUT.zip');
  fs.writeFileSync(zipFile, Buffer.from(saved['OUT.zip'].bytes));
  execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zipFile, unpacked]);
  assert.deepEqual(fs.readdirSync(unpacked).sort(), ['blocks.png', 'lake 2.png', 'show.toml', 'sunset.png']);
  const rebuilt = path.join(folder, 'REBUILT.EXE');
  execFileSync(process.env.LANTERNA, ['build', path.join(unpacked, 'show.toml'), '-o', rebuilt, '--quiet', '--force']);
  const command = fs.readFileSync(rebuilt);
  assert.equal(firstDifference(command, show), -1, 'the zip\'s show differs from the page\'s');
  assert.deepEqual(page.errors, []);
  await page.close();
});

test('a show file opens for editing, and built unedited it is the same show', async () => {
  const original = path.join(folder, 'STUDIO.EXE');
  execFileSync(process.env.LANTERNA, ['build', path.join(folder, 'show.toml'), '-o', original, '--quiet', '--force']);
  const page = await studio();
  await (await page.$('#open-show')).uploadFile(original);
  await settled(page, 5);
  await page.waitForFunction(() => window.lanternaStudio.state === 'ready', { timeout: 60000 });
  const opened = await page.evaluate(() => window.lanternaStudio.current().slides.map((s) => ({
    name: s.name, settings: s.settings, imported: !!(s.source && s.source.indexed), hasPicture: s.hasPicture })));
  assert.equal(opened.length, 5);
  for (const slide of opened) {
    assert.ok(slide.imported && slide.hasPicture, slide.name);
    assert.match(slide.name, /^0\d-.*\.png$/);
  }
  assert.equal(opened[0].settings.title, 'Soirée à Genève');
  assert.equal(opened[0].settings.effect_out, 'wipe-left');
  assert.equal(opened[1].settings.duration, 2.5);
  assert.equal(opened[1].settings.effect_in, 'box-in');
  assert.equal(opened[2].settings.flag, true);
  assert.equal(opened[3].settings.keep_palette, true);
  assert.equal(await page.$eval('#name', (e) => e.value), 'STUDIO');

  const result = await build(page);
  assert.equal(result.state, 'built', result.messages);
  const expected = fs.readFileSync(original);
  const got = Buffer.from(result.bytes);
  assert.equal(firstDifference(got, expected), -1, `the rebuilt show (${got.length} bytes) differs from the ` +
    `opened one (${expected.length})`);
  // The zip: the palette pictures and the script, which the command builds
  // into the same show.
  const zipped = await page.evaluate(() => new Promise((resolve) => {
    window.LanternaStudioOutputs.download = (name, data) => resolve({ name, bytes: Array.from(data) });
    document.getElementById('download-zip').click();
  }));
  assert.equal(zipped.name, 'STUDIO.zip');
  const unpacked = path.join(folder, 'reopened');
  fs.rmSync(unpacked, { recursive: true, force: true });
  const zipFile = path.join(folder, 'STUDIO.zip');
  fs.writeFileSync(zipFile, Buffer.from(zipped.bytes));
  execFileSync('python3', ['-c', 'import sys, zipfile; zipfile.ZipFile(sys.argv[1]).extractall(sys.argv[2])', zipFile, unpacked]);
  const rebuilt = path.join(folder, 'REOPENED.EXE');
  execFileSync(process.env.LANTERNA, ['build', path.join(unpacked, 'show.toml'), '-o', rebuilt, '--quiet', '--force']);
  assert.equal(firstDifference(fs.readFileSync(rebuilt), expected), -1,
    'lanterna build of the zip differs from the opened show');
  // The same show dropped on the page, beside a picture: its slides join
  // those there, and the picture after them.
  const exe = fs.readFileSync(original).toString('base64');
  const png = fs.readFileSync(path.join(folder, 'blocks.png')).toString('base64');
  await page.evaluate((exe, png) => {
    const bytes = (text) => Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
    const files = [new File([bytes(exe)], 'STUDIO.EXE'), new File([bytes(png)], 'more.png', { type: 'image/png' })];
    const drop = new Event('drop', { bubbles: true, cancelable: true });
    Object.defineProperty(drop, 'dataTransfer', { value: { files } });
    document.body.dispatchEvent(drop);
  }, exe, png);
  await settled(page, 11);
  await page.waitForFunction(() => window.lanternaStudio.state === 'ready', { timeout: 60000 });
  const joined = await slidesOf(page);
  assert.deepEqual(joined.slice(4).map((s) => s.name), ['05-lac__t_.png', '01-SUNSET.png', '02-BLOCKS.png',
    '03-BADGE.png', '04-LAKE_2.png', '05-lac__t_.png', 'more.png']);
  const twice = await build(page);
  assert.equal(twice.state, 'built', twice.messages);
  assert.equal(twice.bytes[25000], 11);
  assert.match(twice.script, /^image = "01-SUNSET \(2\)\.png"$/m);
  assert.deepEqual(page.errors, []);
  await page.close();
});
