// The studio's engine (window.LanternaStudioEngine in the page `lanterna
// export --studio` writes), in headless chromium: its parallel build is
// the command's show byte for byte; each slide gets the messages about it
// and a thumbnail of the built slide as the VGA shows it; a picture that
// cannot be used is named beside its slide and the rest still builds; a
// picture alone gets a thumbnail.  Exit code 77 (skipped) without
// chromium or puppeteer-core.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { encodePng, readPalettePng } = require('./png_files.js');

const { puppeteer, chromium } = require('../web/engines.js').chromiumOrSkip();

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-studio-engine-'));
let browser, page;

// Opaque pictures only: a canvas keeps translucent pixels premultiplied.
function writeExtraPictures() {
  // 60x40, enlarged more than twice.
  const small = Buffer.alloc(60 * 40 * 3);
  for (let i = 0; i < 60 * 40; ++i) small.set([(i * 7) & 255, (i >> 3) & 255, 90], i * 3);
  fs.writeFileSync(path.join(folder, 'small.png'), encodePng(60, 40, 2, 8, small));
  // 10000 x 10000, over the 64-megapixel limit: one bit a pixel, all black.
  fs.writeFileSync(path.join(folder, 'huge.png'), encodePng(10000, 10000, 0, 1, Buffer.alloc(1250 * 10000)));
  fs.writeFileSync(path.join(folder, 'notes.png'), 'these are notes, not a picture\n');
  const good = fs.readFileSync(path.join(folder, 'sunset.png'));
  const corrupt = Buffer.from(good.subarray(0, 200));
  corrupt.fill(0x55, 60);
  fs.writeFileSync(path.join(folder, 'corrupt.png'), corrupt);
}

before(async () => {
  execFileSync(process.env.STUDIO_FIXTURE, [folder]);
  writeExtraPictures();
  execFileSync(process.env.LANTERNA, ['export', '--studio', path.join(folder, 'studio.html'), '--quiet']);
  browser = await puppeteer.launch({ executablePath: chromium, headless: 'new',
                                     args: ['--no-sandbox', '--disable-gpu'] });
  page = await browser.newPage();
  await page.goto('file://' + path.join(folder, 'studio.html'));
  await page.evaluate(() => {
    window.engine = window.LanternaStudioEngine.create();
    return window.engine.ready;
  });
});

after(async () => {
  if (browser) await browser.close();
  fs.rmSync(folder, { recursive: true, force: true });
});

// engine.build in the page with these files as the sources; the result
// with its byte arrays as plain arrays.
async function buildInPage(script, names) {
  const files = names.map((name) => ({ name, base64: fs.readFileSync(path.join(folder, name)).toString('base64') }));
  return page.evaluate(async (script, files) => {
    const sources = files.map((f) => new File([Uint8Array.from(atob(f.base64), (c) => c.charCodeAt(0))], f.name,
      { type: 'image/png' }));
    const steps = [];
    const onProgress = (done, total) => steps.push([done, total]);
    const built = await window.engine.build({ script, sources, onProgress });
    return {
      ok: built.ok, messages: built.messages, showMessages: built.showMessages, rootName: built.rootName,
      bytes: built.bytes ? Array.from(built.bytes) : null, steps,
      slides: built.slides.map((s) => ({ messages: s.messages, errors: s.errors, leftOut: s.leftOut,
        thumbnail: s.thumbnail && { width: s.thumbnail.width, height: s.thumbnail.height,
          rgba: Array.from(s.thumbnail.rgba) } })),
    };
  }, script, files);
}

function commandBuild(script, name) {
  const file = path.join(folder, name + '.toml');
  fs.writeFileSync(file, script);
  const out = path.join(folder, name + '.EXE');
  execFileSync(process.env.LANTERNA, ['build', file, '-o', out, '--quiet']);
  return fs.readFileSync(out);
}

// Each slide of a show as the VGA shows it, by `lanterna init --from`'s
// palette pictures: 320 x 200 RGBA.
function slidesAsShown(showFile, name) {
  const into = path.join(folder, name + '-from');
  execFileSync(process.env.LANTERNA, ['init', '--from', showFile, into]);
  const text = fs.readFileSync(path.join(into, 'show.toml'), 'utf8');
  return [...text.matchAll(/^image = "([^"]+)"/gm)].map((m) => {
    const { width, height, indices, palette } = readPalettePng(fs.readFileSync(path.join(into, m[1])));
    assert.deepEqual([width, height], [320, 200]);
    const rgba = new Array(width * height * 4);
    for (let i = 0; i < width * height; ++i) {
      rgba[i * 4] = palette[indices[i] * 3];
      rgba[i * 4 + 1] = palette[indices[i] * 3 + 1];
      rgba[i * 4 + 2] = palette[indices[i] * 3 + 2];
      rgba[i * 4 + 3] = 255;
    }
    return rgba;
  });
}

function firstDifference(a, b) {
  for (let i = 0; i < Math.max(a.length, b.length); ++i) if (a[i] !== b[i]) return i;
  return -1;
}

const showScript = `name = "ENGINE"
duration = 3
effect_in = "fade"

[[slide]]
image = "sunset.png"
title = "Soirée"
effect_out = "wipe-left"

[[slide]]
image = "blocks.png"
duration = 2.5

[[slide]]
image = "small.png"
fit = "fill"
background = "#203040"

[[slide]]
image = "lake 2.png"
keep_palette = true
dither = 0.5

[[slide]]
image = "lake 10.png"
fit = "stretch"
`;
const showPictures = ['sunset.png', 'blocks.png', 'small.png', 'lake 2.png', 'lake 10.png'];

test('the engine builds the command\'s show, with each slide\'s messages and thumbnail', async () => {
  const built = await buildInPage(showScript, showPictures);
  assert.equal(built.ok, true, built.messages);
  const expected = commandBuild(showScript, 'engine');
  assert.equal(firstDifference(built.bytes, expected), -1, 'the engine\'s show differs from the command\'s');
  assert.equal(built.rootName, 'ENGINE');
  // Progress: up to done === total, never back.
  const [done, total] = built.steps.at(-1);
  assert.equal(done, total);
  built.steps.forEach(([d, t], i) => {
    assert.equal(t, total);
    if (i) assert.ok(d >= built.steps[i - 1][0], `progress goes back at step ${i}`);
  });

  // The enlargement is slide 3's; the low quality under the palette slide
  // 4 shares with it, slide 5's.
  const says = { 2: /^the picture 'small\.png'.*enlarged 6\.0 times/,
                 4: /^the picture 'lake 10\.png' keeps quantization quality \d+ \(below 40\).*2 slides share/ };
  built.slides.forEach((slide, k) => {
    if (says[k]) assert.match(slide.messages.join('\n'), says[k], `slide ${k + 1}`);
    else assert.deepEqual(slide.messages, [], `slide ${k + 1}`);
  });
  // A build without the DOS player (the sanitizers' build) says so, of the show.
  assert.deepEqual(built.showMessages.filter((m) => !/built without the DOS player/.test(m)), []);
  assert.match(built.messages, /show\.toml:\d+: warning: slide 3: the picture 'small\.png'/);

  const shown = slidesAsShown(path.join(folder, 'engine.EXE'), 'engine');
  built.slides.forEach((slide, k) => {
    assert.equal(slide.leftOut, false);
    assert.deepEqual([slide.thumbnail.width, slide.thumbnail.height], [320, 200]);
    assert.equal(firstDifference(slide.thumbnail.rgba, shown[k]), -1, `slide ${k + 1}'s thumbnail`);
  });

  // Built again (the fitted pictures kept), the same show; and by an
  // engine of one worker, which chooses every palette itself.
  const again = await buildInPage(showScript, showPictures);
  assert.equal(firstDifference(again.bytes, expected), -1, 'built again');
  await page.evaluate(() => {
    window.manyWorkers = window.engine;
    window.engine = window.LanternaStudioEngine.create({ workers: 1 });
  });
  const alone = await buildInPage(showScript, showPictures);
  await page.evaluate(() => {
    window.engine.close();
    window.engine = window.manyWorkers;
  });
  assert.equal(firstDifference(alone.bytes, expected), -1, 'built by one worker');
});

test('a picture that cannot be used is named beside its slide, and the rest still builds', async () => {
  // keep: the three slides joined by keep_palette, so that the palette the
  // first one passes on goes to the third when the second is left out.
  const cases = [
    { name: 'notes.png', says: /^the picture 'notes\.png' is left out: the browser cannot open it as a picture$/ },
    { name: 'corrupt.png', says: /^the picture 'corrupt\.png' is left out: the browser cannot open it as a picture$/ },
    { name: 'huge.png',
      says: /^the picture 'huge\.png' is left out: too large \(10000 x 10000; at most 67108864 pixels\)$/ },
    { name: 'notes.png', keep: true, says: /^the picture 'notes\.png' is left out: the browser cannot open it/ },
  ];
  for (const { name, says, keep } of cases) {
    const passes = keep ? 'keep_palette = true\n' : '';
    const rest = `name = "REST"\n\n[[slide]]\nimage = "blocks.png"\n${passes}\n[[slide]]\nimage = "lake 2.png"\n`;
    const expected = commandBuild(rest, 'rest');
    const script = `name = "REST"\n\n[[slide]]\nimage = "blocks.png"\n${passes}\n[[slide]]\nimage = "${name}"\n` +
      `${passes}\n[[slide]]\nimage = "lake 2.png"\n`;
    const built = await buildInPage(script, ['blocks.png', name, 'lake 2.png']);
    const what = `${name}${keep ? ', keep_palette' : ''}`;
    assert.equal(built.ok, true, built.messages);
    assert.equal(firstDifference(built.bytes, expected), -1, `${what}: the show of the rest`);
    assert.match(built.slides[1].messages.join('\n'), says, what);
    assert.equal(built.slides[1].leftOut, true);
    assert.equal(built.slides[1].thumbnail, null);
    for (const k of [0, 2]) {
      assert.deepEqual(built.slides[k].messages, [], `${what}: slide ${k + 1}`);
      assert.equal(built.slides[k].leftOut, false);
      assert.ok(built.slides[k].thumbnail);
    }
  }
});

test('a script with errors gets them beside the slides they concern', async () => {
  let script = 'name = "MANY"\n';
  for (let k = 0; k < 71; ++k) script += `\n[[slide]]\nimage = "blocks.png"\n${k === 4 ? 'fit = "sideways"\n' : ''}`;
  const built = await buildInPage(script, new Array(71).fill('blocks.png'));
  assert.equal(built.ok, false);
  assert.equal(built.bytes, null);
  assert.match(built.slides[4].messages.join('\n'), /fit/);
  assert.match(built.slides[70].messages.join('\n'), /a show holds at most 70 slides; this one has 71/);
  built.slides.forEach((slide, k) => {
    if (k !== 4 && k !== 70) assert.deepEqual(slide.messages, [], `slide ${k + 1}`);
  });
});

test('one picture alone gets a thumbnail as the VGA shows it, or messages', async () => {
  const settings = { fit: 'fill', background: '#203040', dither: 0.5 };
  const expected = commandBuild('name = "ALONE"\n[[slide]]\nimage = "sunset.png"\nfit = "fill"\n' +
    'background = "#203040"\ndither = 0.5\n', 'alone');
  const shown = slidesAsShown(path.join(folder, 'alone.EXE'), 'alone');
  const results = {};
  for (const name of ['sunset.png', 'notes.png', 'small.png']) {
    const base64 = fs.readFileSync(path.join(folder, name)).toString('base64');
    results[name] = await page.evaluate(async (base64, settings) => {
      const blob = new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], { type: 'image/png' });
      const t = await window.engine.thumbnail(blob, settings);
      // A build after the thumbnail takes the picture it fitted.
      const script = 'name = "ALONE"\n[[slide]]\nimage = "sunset.png"\nfit = "fill"\nbackground = "#203040"\n' +
        'dither = 0.5\n';
      const built = await window.engine.build({ script, sources: [blob] });
      return { width: t.width, height: t.height, rgba: t.rgba && Array.from(t.rgba), pictureWidth: t.pictureWidth,
        pictureHeight: t.pictureHeight, messages: t.messages, bytes: built.bytes && Array.from(built.bytes) };
    }, base64, settings);
  }
  assert.equal(firstDifference(results['sunset.png'].bytes, expected), -1, 'built after its thumbnail');
  const sunset = results['sunset.png'];
  assert.deepEqual([sunset.width, sunset.height, sunset.pictureWidth, sunset.pictureHeight], [320, 200, 640, 480]);
  assert.equal(firstDifference(sunset.rgba, shown[0]), -1, 'the thumbnail is the built slide');
  assert.deepEqual(sunset.messages, []);
  assert.equal(results['notes.png'].rgba, null);
  assert.match(results['notes.png'].messages.join('\n'),
    /^cannot use the picture 'picture': the browser cannot open it/);
  assert.match(results['small.png'].messages.join('\n'), /enlarged/);
  assert.ok(results['small.png'].rgba);
});

test('a show opened in the page builds back byte for byte, its pictures the palette PNGs of init --from', async () => {
  const demo = path.join(folder, 'DEMO.EXE');
  execFileSync(process.env.LANTERNA, ['demo', '-o', demo, '--quiet']);
  const into = path.join(folder, 'demo-from');
  execFileSync(process.env.LANTERNA, ['init', '--from', demo, into]);
  const bytes = fs.readFileSync(demo);
  const got = await page.evaluate(async (base64) => {
    const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
    const opened = await window.engine.open(bytes, 'DEMO.EXE');
    const built = await window.engine.build({ script: opened.script, sources: opened.slides.map((s) => s.source) });
    const refused = await window.engine.open(new TextEncoder().encode('no show'), 'NOTES.EXE');
    return {
      ok: opened.ok, script: opened.script, messages: opened.messages,
      slides: opened.slides.map((s) => ({ fileName: s.fileName, png: Array.from(s.png) })),
      built: { ok: built.ok, messages: built.messages, bytes: built.bytes && Array.from(built.bytes) },
      refused: { ok: refused.ok, messages: refused.messages, slides: refused.slides.length },
    };
  }, bytes.toString('base64'));
  assert.equal(got.ok, true, got.messages);
  assert.equal(got.script, fs.readFileSync(path.join(into, 'show.toml'), 'utf8'));
  for (const slide of got.slides) {
    const ours = readPalettePng(Buffer.from(slide.png));
    const command = readPalettePng(fs.readFileSync(path.join(into, slide.fileName)));
    assert.deepEqual([ours.indices, ours.palette], [command.indices, command.palette], slide.fileName);
  }
  assert.equal(got.built.ok, true, got.built.messages);
  assert.equal(firstDifference(got.built.bytes, bytes), -1, 'built back, the demo differs');
  assert.equal(got.refused.ok, false);
  assert.match(got.refused.messages, /^cannot start from NOTES\.EXE: not a show file/);
  assert.equal(got.refused.slides, 0);
});

test('an Exif-turned JPEG comes out upright, decoded at a reduced scale where its full size goes', async () => {
  const got = await page.evaluate(async () => {
    // 1600 x 1200: red on the left, blue on the right, a green bar across
    // the top quarter.
    const canvas = new OffscreenCanvas(1600, 1200);
    const context = canvas.getContext('2d');
    context.fillStyle = '#e00000';
    context.fillRect(0, 0, 800, 1200);
    context.fillStyle = '#0000e0';
    context.fillRect(800, 0, 800, 1200);
    context.fillStyle = '#00c000';
    context.fillRect(0, 0, 1600, 300);
    const jpegBlob = await canvas.convertToBlob({ type: 'image/jpeg', quality: 0.95 });
    const jpeg = new Uint8Array(await jpegBlob.arrayBuffer());
    const png = await canvas.convertToBlob({ type: 'image/png' });
    // An APP1 segment of Exif data, big-endian, Orientation 6 (turned a
    // quarter clockwise to stand upright), after the start of image.
    const tiff = [0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0];
    const exif = [0x45, 0x78, 0x69, 0x66, 0, 0, ...tiff];
    const app1 = [0xff, 0xe1, (exif.length + 2) >> 8, (exif.length + 2) & 255, ...exif];
    const turned = new Blob([jpeg.subarray(0, 2), new Uint8Array(app1), jpeg.subarray(2)], { type: 'image/jpeg' });
    const upright = await createImageBitmap(png, { imageOrientation: 'from-image' });
    const turnedPng = new OffscreenCanvas(1200, 1600);
    const turnedContext = turnedPng.getContext('2d');
    turnedContext.translate(1200, 0);
    turnedContext.rotate(Math.PI / 2);
    turnedContext.drawImage(upright, 0, 0);
    const exact = await turnedPng.convertToBlob({ type: 'image/png' });
    const settings = { fit: 'letterbox', dither: 0 };
    const fromJpeg = await window.engine.thumbnail(turned, settings);
    const fromPng = await window.engine.thumbnail(exact, settings);
    let difference = 0;
    for (let i = 0; i < fromJpeg.rgba.length; i += 4) {
      for (let c = 0; c < 3; ++c) difference += Math.abs(fromJpeg.rgba[i + c] - fromPng.rgba[i + c]);
    }
    const at = (t, x, y) => Array.from(t.rgba.subarray((y * 320 + x) * 4, (y * 320 + x) * 4 + 3));
    return { size: [fromJpeg.pictureWidth, fromJpeg.pictureHeight], messages: fromJpeg.messages,
             mean: difference / (320 * 200 * 3), top: at(fromJpeg, 160, 20), bottom: at(fromJpeg, 160, 180),
             right: at(fromJpeg, 235, 20) };
  });
  assert.deepEqual(got.size, [1200, 1600]);
  assert.deepEqual(got.messages, []);
  // Upright: the red half on top, the green bar down the right.
  assert.ok(got.top[0] > 180 && got.top[2] < 60, `the top is red: ${got.top}`);
  assert.ok(got.bottom[2] > 180 && got.bottom[0] < 60, `the bottom is blue: ${got.bottom}`);
  assert.ok(got.right[1] > 150 && got.right[0] < 80, `the right is green: ${got.right}`);
  // The same picture in the same place as the PNG decoded at its full size.
  assert.ok(got.mean < 4, `the JPEG's slide is ${got.mean} levels from the PNG's on average`);
});
