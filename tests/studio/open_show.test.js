// The studio module (WebAssembly, under node) opens a show file for
// editing as `lanterna init --from` does (the same script text, the same
// pictures' indices and palettes), and building that script with those
// slides, each given as an imported slide's indices and palette, gives back
// the show byte for byte: the demo show, and one made with the keys that
// keep what a show holds (image_order, storage, options, duration_real48,
// own_palette, unread_bytes).  Run by ctest (studio_open_show) with
// LANTERNA and LANTERNA_STUDIO_JS.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const test = require('node:test');
const assert = require('node:assert');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');
const { encodePng, readPalettePng } = require('./png_files.js');

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-studio-open-'));
test.after(() => fs.rmSync(folder, { recursive: true, force: true }));

const lanterna = (...args) => execFileSync(process.env.LANTERNA, args, { encoding: 'utf8' });

function text(studio, name, ...args) {
  return studio.UTF8ToString(studio.ccall(name, 'number', args.map(() => 'number'), args));
}

function open(studio, bytes, fileName) {
  const at = studio._malloc(bytes.length);
  studio.HEAPU8.set(bytes, at);
  const status = studio.ccall('studio_open', 'number', ['number', 'number', 'string'], [at, bytes.length, fileName]);
  studio._free(at);
  const opened = JSON.parse(text(studio, 'studio_opened_json'));
  assert.strictEqual(status === 0, opened.ok);
  opened.slides.forEach((slide, i) => {
    const take = (name, size) => {
      const p = studio.ccall(name, 'number', ['number'], [i]);
      return Uint8Array.from(studio.HEAPU8.subarray(p, p + size));
    };
    slide.bytes = take('studio_opened_png', slide.png);
    slide.indices = take('studio_opened_indices', 320 * 200);
    slide.palette = take('studio_opened_palette', 768);
  });
  return opened;
}

// The opened script built from the opened slides as imported slides.
function buildBack(studio, opened) {
  const count = studio.ccall('studio_begin', 'number', ['string'], [opened.script]);
  assert.strictEqual(count, opened.slides.length, text(studio, 'studio_messages'));
  for (let k = 0; k < count; ++k) {
    const image = text(studio, 'studio_slide_image', k);
    const slide = opened.slides.find((s) => s.fileName === image);
    const indices = studio._malloc(slide.indices.length), palette = studio._malloc(slide.palette.length);
    studio.HEAPU8.set(slide.indices, indices);
    studio.HEAPU8.set(slide.palette, palette);
    studio.ccall('studio_add_indexed', 'number', ['number', 'number', 'number', 'number', 'number', 'number'],
      [k, indices, 320, 200, palette, 256]);
    studio._free(indices);
    studio._free(palette);
  }
  assert.strictEqual(studio.ccall('studio_build', 'number', [], []), 0, text(studio, 'studio_messages'));
  const at = studio.ccall('studio_output', 'number', [], []);
  return Buffer.from(studio.HEAPU8.subarray(at, at + studio.ccall('studio_output_size', 'number', [], [])));
}

// A show made with the keys init --from writes where they are needed.
function craftedShow() {
  const palette = [];
  for (let e = 0; e < 256; ++e) palette.push(e === 0 ? 0 : (e * 4) & 255, (e * 9) & 255, 255 - e);
  const indices = Buffer.alloc(320 * 200);
  for (let i = 0; i < indices.length; ++i) indices[i] = ((i % 320) >> 2) ^ (i / 320 >> 3);
  fs.writeFileSync(path.join(folder, 'own.png'), encodePng(320, 200, 3, 8, indices, palette));
  const rgb = Buffer.alloc(200 * 150 * 3);
  for (let i = 0; i < 200 * 150; ++i) rgb.set([i % 200, (i / 200) & 255, 120], i * 3);
  fs.writeFileSync(path.join(folder, 'ramp.png'), encodePng(200, 150, 2, 8, rgb));
  const unread = Array.from({ length: 47 }, (_, i) => ((i * 37 + 5) & 255).toString(16).padStart(2, '0'));
  const script = `name = "CRAFTED"
image_order = [3, 1, 2]

[[slide]]
image = "ramp.png"
storage = "raw"
options = "Fx"
keep_palette = true

[[slide]]
image = "own.png"
own_palette = true
duration_real48 = "81 00 00 00 00 40"
unread_bytes = "${unread.join(' ')}"

[[slide]]
image = "ramp.png"
fit = "stretch"
effect_in = 7
title = "Fête"
`;
  fs.writeFileSync(path.join(folder, 'crafted.toml'), script);
  const out = path.join(folder, 'CRAFTED.EXE');
  lanterna('build', path.join(folder, 'crafted.toml'), '-o', out, '--quiet');
  return out;
}

test('a show opened as init --from opens it builds back byte for byte', async () => {
  const studio = await require(process.env.LANTERNA_STUDIO_JS)();
  const demo = path.join(folder, 'DEMO.EXE');
  lanterna('demo', '-o', demo, '--quiet');
  for (const file of [demo, craftedShow()]) {
    const name = path.basename(file);
    const bytes = fs.readFileSync(file);
    const opened = open(studio, bytes, name);
    assert.ok(opened.ok, opened.messages.join('\n'));

    const into = path.join(folder, name + '-from');
    lanterna('init', '--from', file, into);
    assert.strictEqual(opened.script, fs.readFileSync(path.join(into, 'show.toml'), 'utf8'), `${name}: the script`);
    for (const slide of opened.slides) {
      const command = readPalettePng(fs.readFileSync(path.join(into, slide.fileName)));
      const ours = readPalettePng(Buffer.from(slide.bytes));
      for (const picture of [command, ours]) {
        assert.deepStrictEqual(picture.indices, slide.indices, `${name}: ${slide.fileName}'s indices`);
        assert.deepStrictEqual(picture.palette, slide.palette, `${name}: ${slide.fileName}'s palette`);
      }
    }

    const again = buildBack(studio, opened);
    assert.ok(again.equals(bytes), `${name}: built back, the show differs (${again.length} bytes against ` +
      `${bytes.length})`);
  }
});

test('a file that is no show is refused as init --from refuses it', async () => {
  const studio = await require(process.env.LANTERNA_STUDIO_JS)();
  for (const bytes of [Buffer.from('not a show'), Buffer.alloc(0)]) {
    const opened = open(studio, bytes, 'NOTES.EXE');
    assert.strictEqual(opened.ok, false);
    assert.match(opened.messages[0], /^cannot start from NOTES\.EXE: not a show file/);
  }
});
