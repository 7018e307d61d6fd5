// The studio module (WebAssembly, under node) builds the same show file,
// byte for byte, as `lanterna build` from the same pictures' pixels and
// the same script; and it says what the command says of a picture that
// cannot be used.  Run by ctest (studio_same_show) with LANTERNA, the
// command, STUDIO_FIXTURE, the tool that writes the pictures, and
// LANTERNA_STUDIO_JS, the module.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-studio-'));
test.after(() => fs.rmSync(folder, { recursive: true, force: true }));

async function loadStudio() {
  const factory = require(process.env.LANTERNA_STUDIO_JS);
  return factory();
}

// A build in the module: the script, then each slide's picture as the
// page would give it; returns { status, bytes, messages }.
function studioBuild(studio, script, pictureFor) {
  const count = studio.ccall('studio_begin', 'number', ['string'], [script]);
  const messages = () => studio.UTF8ToString(studio.ccall('studio_messages', 'number', [], []));
  if (count < 0) return { status: -1, bytes: null, messages: messages() };
  for (let k = 0; k < count; ++k) {
    const image = studio.UTF8ToString(studio.ccall('studio_slide_image', 'number', ['number'], [k]));
    const picture = pictureFor(image);
    if (picture.error) {
      studio.ccall('studio_picture_error', 'number', ['number', 'string'], [k, picture.error]);
      continue;
    }
    const pointer = studio._malloc(picture.rgba.length);
    studio.HEAPU8.set(picture.rgba, pointer);
    studio.ccall('studio_add_picture', 'number', ['number', 'number', 'number', 'number', 'string'],
      [k, pointer, picture.width, picture.height, picture.format]);
    studio._free(pointer);
  }
  const status = studio.ccall('studio_build', 'number', [], []);
  let bytes = null;
  if (status === 0) {
    const at = studio.ccall('studio_output', 'number', [], []);
    const size = studio.ccall('studio_output_size', 'number', [], []);
    bytes = Buffer.from(studio.HEAPU8.subarray(at, at + size));
  }
  return { status, bytes, messages: messages() };
}

// The same build shared out as the page's engine shares it: each picture
// fitted in one of two other modules (in the room studio_picture_buffer
// gives), handed over as studio_fitted_json and its bytes, and the show
// built in a third.
function sharedBuild(builder, fitters, script, pictureFor) {
  const text = (studio, name, ...args) =>
    studio.UTF8ToString(studio.ccall(name, 'number', args.map(() => 'number'), args));
  const count = builder.ccall('studio_begin', 'number', ['string'], [script]);
  const images = [];
  for (let k = 0; k < count; ++k) images.push(text(builder, 'studio_slide_image', k));
  const handed = images.map((image, k) => {
    const fitter = fitters[k % fitters.length];
    fitter.ccall('studio_begin', 'number', ['string'], [script]);
    const picture = pictureFor(image);
    const at = fitter.ccall('studio_picture_buffer', 'number', ['number', 'number', 'number'],
      [k, picture.width, picture.height]);
    fitter.HEAPU8.set(picture.rgba, at);
    fitter.ccall('studio_fit_buffer', 'number', ['number', 'string'], [k, picture.format]);
    const json = text(fitter, 'studio_fitted_json', k);
    const size = JSON.parse(json).rgb;
    const rgbAt = fitter.ccall('studio_fitted_rgb', 'number', ['number'], [k]);
    return { json, rgb: fitter.HEAPU8.slice(rgbAt, rgbAt + size) };
  });
  handed.forEach(({ json, rgb }, k) => {
    const at = builder._malloc(rgb.length);
    builder.HEAPU8.set(rgb, at);
    builder.ccall('studio_put_fitted', 'number', ['number', 'string', 'number', 'number', 'number'],
      [k, json, at, 0, 0]);
    builder._free(at);
  });
  const status = builder.ccall('studio_build', 'number', [], []);
  const at = builder.ccall('studio_output', 'number', [], []);
  const size = builder.ccall('studio_output_size', 'number', [], []);
  const bytes = Buffer.from(builder.HEAPU8.subarray(at, at + size));
  return { status, bytes, messages: text(builder, 'studio_messages') };
}

function firstDifference(a, b) {
  const length = Math.min(a.length, b.length);
  for (let i = 0; i < length; ++i) if (a[i] !== b[i]) return i;
  return a.length === b.length ? -1 : length;
}

const scripts = [
  // Settings on every slide; the badge (100x150) is enlarged more than
  // twice, with the command's warning.
  { file: 'show.toml', says: /badge\.png.*enlarged/ },
  { file: 'every-fill.toml', says: /^$/ },
  // A picture of few colours, whose palette entries are as popular as one
  // another, under one palette with a photo: libimagequant sorts them by
  // popularity, with the C library's qsort.
  { file: 'few-colours.toml', says: /^$/, text: 'name = "FEW"\n\n[[slide]]\nimage = "blocks.png"\n' +
      'keep_palette = true\n\n[[slide]]\nimage = "lake 2.png"\n\n[[slide]]\nimage = "blocks.png"\n' +
      'dither = 0\nkeep_palette = true\n\n[[slide]]\nimage = "sunset.png"\ndither = 0\n' },
];

test('the studio builds the command\'s show byte for byte', async () => {
  execFileSync(process.env.STUDIO_FIXTURE, [folder]);
  const pictures = JSON.parse(fs.readFileSync(path.join(folder, 'pictures.json'), 'utf8'));
  const byName = new Map(pictures.map((p) => [p.image, p]));
  const studio = await loadStudio();
  const fitters = [await loadStudio(), await loadStudio()];
  for (const { file, says, text } of scripts) {
    if (text) fs.writeFileSync(path.join(folder, file), text);
    const script = fs.readFileSync(path.join(folder, file), 'utf8');
    const command = path.join(folder, 'COMMAND.EXE');
    execFileSync(process.env.LANTERNA, ['build', path.join(folder, file), '-o', command, '--quiet']);
    const expected = fs.readFileSync(command);
    const pictureFor = (image) => {
      const p = byName.get(image);
      assert.ok(p, `${file} names ${image}, which the fixture did not write`);
      return { ...p, rgba: fs.readFileSync(path.join(folder, p.rgba)) };
    };
    for (const [how, result] of [['in one module', studioBuild(studio, script, pictureFor)],
      ['shared out', sharedBuild(studio, fitters, script, pictureFor)]]) {
      assert.strictEqual(result.status, 0, result.messages);
      const at = firstDifference(result.bytes, expected);
      assert.strictEqual(at, -1, `${file}, ${how}: the studio's show (${result.bytes.length} bytes) differs from ` +
        `the command's (${expected.length} bytes) from offset ${at}`);
      // A build without the DOS player (the sanitizers' build) says so
      // first, as the command does; what the slides bring follows.
      const messages = result.messages.replace(/^this lanterna was built without the DOS player[^\n]*\n/, '');
      assert.match(messages, says, `${file}, ${how}`);
    }
  }
});

test('a picture the page could not open, or one of no pixels, is named as the command names it', async () => {
  const studio = await loadStudio();
  const script = '[[slide]]\nimage = "a.png"\n[[slide]]\nimage = "b.png"\n';
  const cases = [
    { picture: { error: 'the browser cannot open it' }, says: /slide 1: cannot use the picture 'a\.png'.*the browser cannot open it/ },
    { picture: { width: 0, height: 0, rgba: new Uint8Array(0), format: 'PNG' }, says: /slide 1: cannot use the picture 'a\.png'.*no pixels/ },
    { picture: { width: 9000, height: 9000, rgba: new Uint8Array(4), format: 'PNG' }, says: /too large \(9000 x 9000/ },
  ];
  for (const { picture, says } of cases) {
    const good = { width: 2, height: 2, rgba: new Uint8Array(16).fill(255), format: 'PNG' };
    const result = studioBuild(studio, script, (image) => (image === 'a.png' ? picture : good));
    assert.strictEqual(result.status, 1);
    assert.match(result.messages, says);
  }
});

test('a script with errors gets the command\'s messages', async () => {
  const studio = await loadStudio();
  const result = studioBuild(studio, '[[slide]]\nimage = "a.png"\nfit = "sideways"\n', () => ({}));
  assert.strictEqual(result.status, -1);
  assert.match(result.messages, /show\.toml:3: error: .*fit/);
});
