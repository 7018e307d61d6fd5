// The studio's outputs (window.LanternaStudioOutputs, studio_outputs.js)
// under node, taken from the studio page `lanterna export --studio` writes,
// so with the player page template as the page carries it:
// - its zip unpacks with Python's zipfile (and unzip, where installed) into
//   the same files, names in any characters, times as given, CRCs right,
//   and `lanterna build` of the unpacked folder is the show `lanterna build`
//   makes of the originals, byte for byte;
// - names that would unpack outside the folder are refused, and entryNames
//   makes any names safe and distinct;
// - showPage's page is the one `lanterna export --html` writes but for the
//   show's gzip (CompressionStream's, not zlib's), which unpacks to the show.
// Run by ctest (studio_outputs) with LANTERNA, the command, and
// STUDIO_FIXTURE, the tool that writes the pictures.  Exit code 77 without
// python3.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const test = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const zlib = require('node:zlib');
const { execFileSync, spawnSync } = require('node:child_process');

function skip(reason) {
  console.log('SKIPPED: ' + reason);
  process.exit(77);
}
if (spawnSync('python3', ['--version']).status !== 0) skip('python3 is not installed (Debian package python3)');
const haveUnzip = spawnSync('unzip', ['-v']).status === 0;

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-studio-outputs-'));
test.after(() => fs.rmSync(folder, { recursive: true, force: true }));

function lanterna(...args) {
  return spawnSync(process.env.LANTERNA, args, { cwd: folder, encoding: 'utf8' });
}

// The outputs' script, as the studio page carries it: from its opening
// comment to the end of its function.
function loadOutputs() {
  const studio = path.join(folder, 'studio.html');
  execFileSync(process.env.LANTERNA, ['export', '--studio', studio, '--quiet']);
  const page = fs.readFileSync(studio, 'utf8');
  const start = page.indexOf('// The studio\'s outputs');
  assert.ok(start >= 0, 'the studio page carries no studio_outputs.js');
  const end = page.indexOf('\n})();\n', start);
  const window = {};
  new Function('window', page.slice(start, end + 6))(window);
  return window.LanternaStudioOutputs;
}
const outputs = loadOutputs();

// Python's reading of a zip: each entry's name, flag bits, method, time,
// and the CRC check of every entry (testzip: the first bad one, or None).
function pythonRead(file, unpackTo) {
  const script = [
    'import json, sys, zipfile',
    'with zipfile.ZipFile(sys.argv[1]) as z:',
    '    bad = z.testzip()',
    '    entries = [{"name": i.filename, "flags": i.flag_bits, "method": i.compress_type,',
    '                "time": list(i.date_time), "size": i.file_size} for i in z.infolist()]',
    '    if len(sys.argv) > 2: z.extractall(sys.argv[2])',
    'print(json.dumps({"bad": bad, "entries": entries}))',
  ].join('\n');
  const args = ['-c', script, file];
  if (unpackTo) args.push(unpackTo);
  return JSON.parse(execFileSync('python3', args, { encoding: 'utf8' }));
}

test('CRC-32 of the check text', () => {
  assert.equal(outputs.crc32(new TextEncoder().encode('123456789')), 0xcbf43926);
  assert.equal(outputs.crc32(new Uint8Array(0)), 0);
});

// The fixture's show (once): its pictures and show.toml in a folder.
let fixtureFolder = null;
function fixture() {
  if (fixtureFolder) return fixtureFolder;
  fixtureFolder = path.join(folder, 'fixture');
  fs.mkdirSync(fixtureFolder);
  execFileSync(process.env.STUDIO_FIXTURE, [fixtureFolder]);
  return fixtureFolder;
}

test('a zip of show.toml and the pictures, under names in any characters, builds the same show', () => {
  const originals = path.join(folder, 'originals');
  fs.cpSync(fixture(), originals, { recursive: true });
  // The fixture's script, its pictures renamed to names a person's files
  // may have: accents, an emoji (four UTF-8 bytes), quotes, #, %, &, a
  // subfolder.
  const renamed = {
    'sunset.png': 'Soirée à Genève 🌅.png',
    'blocks.png': 'it\'s "blocks" #1 & 100%.png',
    'badge.png': '日本の写真/badge.png',
    'lake 2.png': 'lake 2.png',
    'lake 10.png': 'Ωmega ß [10].PNG',
  };
  let script = fs.readFileSync(path.join(originals, 'show.toml'), 'utf8');
  for (const [from, to] of Object.entries(renamed)) {
    script = script.replace('image = ' + JSON.stringify(from), 'image = ' + JSON.stringify(to));
    fs.mkdirSync(path.dirname(path.join(originals, to)), { recursive: true });
    if (from !== to) fs.renameSync(path.join(originals, from), path.join(originals, to));
  }
  fs.writeFileSync(path.join(originals, 'show.toml'), script);

  const when = new Date(2026, 11, 25, 17, 38, 41);  // local time, as zips keep it
  const names = ['show.toml', ...Object.values(renamed)];
  const entries = names.map((name) => ({ name, bytes: new Uint8Array(fs.readFileSync(path.join(originals, name))) }));
  entries[0].date = new Date(1975, 0, 1);  // before 1980: the earliest a zip holds
  const zipped = outputs.zip(entries, { date: when });
  const file = path.join(folder, 'show.zip');
  fs.writeFileSync(file, zipped);

  const unpacked = path.join(folder, 'unpacked');
  const read = pythonRead(file, unpacked);
  assert.equal(read.bad, null, 'a CRC is wrong');
  assert.deepEqual(read.entries.map((entry) => entry.name), names);
  for (const [k, entry] of read.entries.entries()) {
    assert.equal(entry.flags, 0x800, entry.name + ': only the UTF-8 flag');
    assert.equal(entry.method, 0, entry.name + ': stored');
    assert.equal(entry.size, entries[k].bytes.length, entry.name);
    assert.deepEqual(entry.time, k === 0 ? [1980, 1, 1, 0, 0, 0] : [2026, 12, 25, 17, 38, 40], entry.name);
  }
  for (const name of names) {
    assert.ok(fs.readFileSync(path.join(unpacked, name)).equals(fs.readFileSync(path.join(originals, name))), name);
  }
  if (haveUnzip) {
    const tested = spawnSync('unzip', ['-t', file], { encoding: 'utf8' });
    assert.equal(tested.status, 0, tested.stdout + tested.stderr);
  }

  const expected = lanterna('build', path.join(originals, 'show.toml'), '-o', path.join(folder, 'ORIGINAL.EXE'), '-q');
  assert.equal(expected.status, 0, expected.stderr);
  const got = lanterna('build', path.join(unpacked, 'show.toml'), '-o', path.join(folder, 'UNPACKED.EXE'), '-q');
  assert.equal(got.status, 0, got.stderr);
  const [unpackedShow, originalShow] = ['UNPACKED.EXE', 'ORIGINAL.EXE'].map((name) => fs.readFileSync(path.join(folder, name)));
  assert.ok(unpackedShow.equals(originalShow), 'the unpacked folder builds another show');
});

test('an empty zip, and a file of no bytes', () => {
  for (const entries of [[], [{ name: 'empty.txt', bytes: new Uint8Array(0) }], [{ name: 'text.toml', bytes: 'é' }]]) {
    const file = path.join(folder, 'small.zip');
    fs.writeFileSync(file, outputs.zip(entries));
    const read = pythonRead(file);
    assert.equal(read.bad, null);
    assert.deepEqual(read.entries.map((entry) => [entry.name, entry.size, entry.time]),
                     entries.map((entry) => [entry.name, entry.name === 'text.toml' ? 2 : 0, [1980, 1, 1, 0, 0, 0]]));
  }
});

test('names that would unpack outside the folder, or twice, are refused', () => {
  const cases = [
    { names: [''], why: /empty/ },
    { names: ['/etc/passwd'], why: /begins with \// },
    { names: ['../up.png'], why: /\.\. part/ },
    { names: ['a/../../up.png'], why: /\.\. part/ },
    { names: ['a/./b.png'], why: /\. or \.\. part/ },
    { names: ['a//b.png'], why: /empty, \. or \.\. part/ },
    { names: ['folder/'], why: /empty/ },
    { names: ['..\\up.png'], why: /backslash/ },
    { names: ['bell\u0007.png'], why: /control character/ },
    { names: ['C:/Windows/up.png'], why: /drive/ },
    { names: ['half \ud83c.png'], why: /UTF-16 pair/ },
    { names: ['same.png', 'same.png'], why: /twice/ },
  ];
  for (const { names, why } of cases) {
    assert.throws(() => outputs.zip(names.map((name) => ({ name, bytes: new Uint8Array(1) }))), why,
                  JSON.stringify(names));
  }
});

test('entryNames makes any names safe in a zip and on every system, and distinct', () => {
  const cases = [
    { names: ['photo.jpg', 'Photo.JPG', 'photo.jpg'], want: ['photo.jpg', 'Photo (2).JPG', 'photo (3).jpg'] },
    { names: ['a/b.png', 'a\\b.png', 'c:d*e?.png'], want: ['a_b.png', 'a_b (2).png', 'c_d_e_.png'] },
    { names: ['<x>|"y".png', 'tab\there.png'], want: ['_x___y_.png', 'tab_here.png'] },
    { names: ['..', '../..', ' .hidden.png. ', ''], want: ['picture', '_', 'hidden.png', 'picture (2)'] },
    { names: ['CON.png', 'nul', 'com1.jpg', 'console.png'], want: ['_CON.png', '_nul', '_com1.jpg', 'console.png'] },
    { names: ['Soirée 🌅.png', '日本.png'], want: ['Soirée 🌅.png', '日本.png'] },
    // Decomposed (as macOS names files) to composed; a lone half of a pair.
    { names: ['Soire\u0301e.png', 'Soir\u00e9e.png', 'half \ud83c.png'],
      want: ['Soir\u00e9e.png', 'Soir\u00e9e (2).png', 'half _.png'] },
    { names: ['show.toml'], taken: ['show.toml'], want: ['show (2).toml'] },
  ];
  for (const { names, taken, want } of cases) {
    const got = outputs.entryNames(names, taken);
    assert.deepEqual(got, want, JSON.stringify(names));
    outputs.zip(got.map((name) => ({ name, bytes: new Uint8Array(0) })));  // each a name a zip takes
  }
});

// The page showPage makes and the one `lanterna export --html` writes are
// the same text but for the show's gzip and base64, which unpacks to the
// show's own bytes.
test('showPage writes the page `lanterna export --html` writes', async () => {
  const show = path.join(folder, 'DEMO.EXE');
  assert.equal(lanterna('demo', '-o', show, '-q').status, 0);
  const hostileName = '"><img src=x onerror=top.p=1>.exe';
  fs.copyFileSync(show, path.join(folder, hostileName));
  const demoTitles = ['Sunset over the lake', 'All 256 colours', 'A checkerboard', 'Concentric rings',
                      'Lanterna plasma'];
  // Titles and names in code page 437's accents, and a slide without a
  // title (listed by its name).
  assert.equal(lanterna('build', path.join(fixture(), 'show.toml'), '-o', path.join(folder, 'STUDIO.EXE'), '-q')
                 .status, 0);
  const named = path.join(fixture(), 'named.toml');
  fs.writeFileSync(named, '[[slide]]\nimage = "blocks.png"\ntitle = ""\nname = "été"\n\n' +
                          '[[slide]]\nimage = "sunset.png"\ntitle = "Ω ß ░ ☺"\n');
  assert.equal(lanterna('build', named, '-o', path.join(folder, 'NAMED.EXE'), '-q').status, 0);
  const cases = [
    { file: 'DEMO.EXE', options: { fileName: 'DEMO.EXE', slideTitles: demoTitles } },
    // Without slideTitles: the show's own, as the command lists them.
    { file: 'DEMO.EXE', options: { fileName: 'DEMO.EXE' } },
    { file: 'STUDIO.EXE', options: { fileName: 'STUDIO.EXE' } },
    { file: 'NAMED.EXE', options: { fileName: 'NAMED.EXE' } },
    { file: 'DEMO.EXE', title: 'Our summer', options: { fileName: 'DEMO.EXE', slideTitles: demoTitles,
                                                        title: 'Our summer' } },
    { file: hostileName, title: '</title><script>top.p=1</script> & "quotes" \'é\'',
      options: { fileName: hostileName, slideTitles: ['<b>', '&amp;', '"\'', '日本'],
                 title: '</title><script>top.p=1</script> & "quotes" \'é\'' },
      commandTitles: demoTitles },
  ];
  for (const { file, title, options, commandTitles } of cases) {
    const html = path.join(folder, 'page.html');
    const args = ['export', path.join(folder, file), '--html', html, '--force', '-q'];
    if (title) args.push('--title', title);
    // Exit code 1 for the renamed file: its name is not its root name.
    assert.ok([0, 1].includes(lanterna(...args).status));
    let expected = fs.readFileSync(html, 'utf8');
    if (commandTitles) {
      // The command lists the file's titles; this case gives others.
      const list = (titles) => titles.map((t) => '<li>' + t.replace(/&/g, '&amp;').replace(/</g, '&lt;')
        .replace(/>/g, '&gt;').replace(/"/g, '&quot;').replace(/'/g, '&#39;') + '</li>').join('');
      expected = expected.replace('<ol id="slides">' + list(commandTitles),
                                  '<ol id="slides">' + list(options.slideTitles));
    }
    const bytes = new Uint8Array(fs.readFileSync(path.join(folder, file)));
    const got = await outputs.showPage(bytes, options);
    const carried = /(<script type="application\/octet-stream" id="lanterna-show"[^>]*>)([^<]*)/;
    const payload = got.match(carried)[2];
    assert.ok(zlib.gunzipSync(Buffer.from(payload, 'base64')).equals(Buffer.from(bytes)), file);
    assert.equal(got.replace(carried, '$1'), expected.replace(carried, '$1'), file);
  }
});

test('showPage titles a page by the root name in the show without a title', async () => {
  const bytes = new Uint8Array(fs.readFileSync(path.join(folder, 'DEMO.EXE')));
  const cases = [
    { options: { fileName: 'whatever.exe' }, title: 'DEMO' },
    { options: { fileName: 'whatever.exe', rootName: 'HOLIDAY' }, title: 'HOLIDAY' },
    { options: { fileName: 'x.exe', title: '' }, title: 'DEMO' },
  ];
  for (const { options, title } of cases) {
    const page = await outputs.showPage(bytes, options);
    assert.match(page, new RegExp('<title>' + title + ' \u2014 Lanterna</title>'), JSON.stringify(options));
    assert.match(page, new RegExp('<h1 id="heading">' + title + '</h1>'), JSON.stringify(options));
  }
  // A program without our slot: its file name, upper-cased.
  const page = await outputs.showPage(new Uint8Array([0x4d, 0x5a, 1, 2, 3]), { fileName: 'pinewood.exe' });
  assert.match(page, /<title>PINEWOOD \u2014 Lanterna<\/title>/);
});
