// The studio page, as `lanterna export --studio FILE` writes it, in
// headless chromium (puppeteer-core, from tests/web's node_modules): PNG
// pictures chosen in the page are listed in natural
// order, the show is built in the page's worker, and it is byte for byte
// the show `lanterna build` makes of the script the page wrote, from the
// same files.  Exit code 77 (skipped) without chromium or puppeteer-core.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';
const { test, before, after } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const os = require('node:os');
const path = require('node:path');
const { execFileSync } = require('node:child_process');

function skip(reason) {
  console.log('SKIPPED: ' + reason);
  process.exit(77);
}

const chromium = process.env.LANTERNA_CHROMIUM || '';
if (chromium === '' || !fs.existsSync(chromium)) skip('chromium is not installed (Debian package chromium)');
let puppeteer;
try {
  puppeteer = require('puppeteer-core');
} catch (error) {
  skip('puppeteer-core is not installed: run npm ci in tests/web');
}

const folder = fs.mkdtempSync(path.join(os.tmpdir(), 'lanterna-studio-page-'));
let browser;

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

test('the page builds the command\'s show from the chosen pictures', async () => {
  const page = await browser.newPage();
  const errors = [];
  page.on('pageerror', (error) => errors.push(String(error)));
  await page.goto('file://' + path.join(folder, 'studio.html'));
  await page.waitForFunction(() => window.lanternaStudio.state === 'ready', { timeout: 60000 });

  // Opaque pictures: a canvas keeps translucent pixels premultiplied, so a
  // browser's translucent pixels are not exactly the command's.
  const pictures = ['lake 10.png', 'sunset.png', 'blocks.png', 'lake 2.png'];
  const input = await page.$('#open');
  await input.uploadFile(...pictures.map((name) => path.join(folder, name)));
  // The page lists them on the input's change event, which may come after
  // uploadFile returns.
  await page.waitForFunction((count) => document.querySelectorAll('#slides li').length === count,
    { timeout: 60000 }, pictures.length);
  const listed = await page.$$eval('#slides li', (items) => items.map((item) => item.firstChild.textContent));
  assert.deepEqual(listed, ['blocks.png', 'lake 2.png', 'lake 10.png', 'sunset.png']);

  await page.type('#name', 'PAGESHOW');
  await page.select('#fit', 'fill');
  await page.click('#build');
  await page.waitForFunction(() => ['built', 'failed', 'error'].includes(window.lanternaStudio.state),
    { timeout: 120000 });
  const result = await page.evaluate(() => ({
    state: window.lanternaStudio.state,
    messages: window.lanternaStudio.messages,
    script: window.lanternaStudio.script,
    rootName: window.lanternaStudio.rootName,
    bytes: Array.from(window.lanternaStudio.bytes || []),
    download: document.getElementById('download').download,
  }));
  assert.equal(result.state, 'built', result.messages);
  assert.equal(result.download, 'PAGESHOW.EXE');
  assert.deepEqual(errors, []);

  const script = path.join(folder, 'page.toml');
  fs.writeFileSync(script, result.script);
  const command = path.join(folder, 'COMMAND.EXE');
  execFileSync(process.env.LANTERNA, ['build', script, '-o', command, '--quiet']);
  const expected = fs.readFileSync(command);
  const got = Buffer.from(result.bytes);
  let at = -1;
  for (let i = 0; i < Math.max(got.length, expected.length); ++i) {
    if (got[i] !== expected[i]) {
      at = i;
      break;
    }
  }
  assert.equal(at, -1, `the page's show (${got.length} bytes) differs from the command's (${expected.length}) ` +
    `from offset ${at}`);
});
