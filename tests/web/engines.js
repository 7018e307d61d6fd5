// The browser engines the web player's tests run in, behind one small
// interface: Chromium (puppeteer-core over the DevTools protocol), Firefox
// (puppeteer-core over WebDriver BiDi) and WebKit (WebKitWebDriver, W3C
// WebDriver over HTTP on a loopback port, under Xvfb, driven by the few
// requests below with node's own fetch).
//
// An engine: { name, available (or why not), launch() -> browser };
// a browser: { newPage(width, height) -> page, close() };
// a page: { engine, goto(url), resize(width, height), evaluate(fn, ...args), waitFor(fn, what, seconds, ...args), pressKey(key), close() }.
// SPDX-License-Identifier: GPL-3.0-or-later
'use strict';

const { spawn } = require('node:child_process');
const fs = require('node:fs');
const net = require('node:net');

const Chromium = process.env.LANTERNA_CHROMIUM || '';
const Firefox = process.env.LANTERNA_FIREFOX || '';
const WebKitDriver = process.env.LANTERNA_WEBKIT_DRIVER || '';
const WebKitBrowser = process.env.LANTERNA_WEBKIT_BROWSER || '';
const Xvfb = process.env.LANTERNA_XVFB || '';

function installed(file) { return file !== '' && fs.existsSync(file); }

// Waits on a page through repeated evaluation (the same in every engine).
async function pollUntil(page, predicate, what, seconds, args) {
  const end = Date.now() + seconds * 1000;
  for (;;) {
    if (await page.evaluate(predicate, ...args)) return;
    if (Date.now() > end) {
      const state = await page.evaluate(() => ({ state: lanterna.state, message: lanterna.message,
                                                 frames: lanterna.frames.length, lines: lanterna.textLines }));
      throw new Error(page.engine + ': waiting for ' + what + ' for ' + seconds + ' s; the page: ' +
                      JSON.stringify(state) + ' errors: ' + JSON.stringify(page.errors || []));
    }
    await new Promise((resolve) => setTimeout(resolve, 50));
  }
}

// ---- puppeteer: Chromium and Firefox ---------------------------------------
function puppeteerEngine(name, executable, options) {
  return {
    name,
    available: installed(executable) ? true : name + ' is not installed',
    async launch() {
      const puppeteer = require('puppeteer-core');
      const browser = await puppeteer.launch({ executablePath: executable, ...options });
      return {
        raw: browser,
        async newPage(width, height) {
          const raw = await browser.newPage();
          const errors = [];
          raw.on('pageerror', (error) => errors.push(error.message));
          await raw.setViewport({ width, height });
          return {
            engine: name,
            raw,
            errors,
            goto: (url) => raw.goto(url),
            resize: (width, height) => raw.setViewport({ width, height }),
            evaluate: (fn, ...args) => raw.evaluate(fn, ...args),
            waitFor: (fn, what, seconds = 30, ...args) => pollUntil(raw, fn, what, seconds, args),
            pressKey: (key) => raw.keyboard.press(key === ' ' && name === 'chromium' ? 'Space' : key),
            close: () => raw.close(),
          };
        },
        close: () => browser.close(),
      };
    },
  };
}

// ---- WebDriver over HTTP: WebKit ---------------------------------------------
function freePort() {
  return new Promise((resolve, reject) => {
    const server = net.createServer();
    server.listen(0, '127.0.0.1', () => {
      const { port } = server.address();
      server.close(() => resolve(port));
    });
    server.on('error', reject);
  });
}

// seconds: how long to wait for the answer (fetch's own limit, 300 s, else).
async function request(base, method, path, body, seconds) {
  const response = await fetch(base + path, {
    method,
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: body === undefined ? undefined : JSON.stringify(body),
    signal: seconds === undefined ? undefined : AbortSignal.timeout(seconds * 1000),
  });
  const answer = await response.json();
  if (!response.ok) throw new Error('webkit: WebDriver ' + method + ' ' + path + ': ' + JSON.stringify(answer.value));
  return answer.value;
}

// A function and its arguments as a WebDriver script: arguments go as JSON,
// a promise is awaited (the async script's callback).
function scriptOf(fn, args) {
  return {
    script: 'const done = arguments[arguments.length - 1];' +
            'Promise.resolve((' + fn.toString() + ').apply(null, ' + JSON.stringify(args) + '))' +
            '.then((value) => done({ value: value === undefined ? null : value }),' +
            ' (error) => done({ error: String(error && error.stack || error) }));',
    args: [],
  };
}

// How long a new session may take (normally a second or two), and how
// many times it is asked for.
const SessionSeconds = 90;
const SessionAttempts = 3;

const WebDriverKeys = { Escape: '\uE00C', Enter: '\uE007', ArrowDown: '\uE015', Tab: '\uE004' };

function webkitEngine() {
  let why = true;
  if (!installed(WebKitDriver)) why = 'WebKitWebDriver is not installed (Debian package webkit2gtk-driver)';
  else if (!installed(WebKitBrowser)) why = 'MiniBrowser is not installed (Debian package webkit2gtk-driver)';
  else if (!installed(Xvfb)) why = 'Xvfb is not installed (Debian package xvfb)';
  return {
    name: 'webkit',
    available: why,
    async launch() {
      // Xvfb picks a free display itself and writes its number on fd 3.
      const xvfb = spawn(Xvfb, ['-displayfd', '3', '-screen', '0', '3900x2300x24', '-nolisten', 'tcp'],
                         { stdio: ['ignore', 'ignore', 'ignore', 'pipe'] });
      const display = await new Promise((resolve, reject) => {
        let text = '';
        const timer = setTimeout(() => reject(new Error('webkit: Xvfb gave no display within 30 s')), 30000);
        xvfb.stdio[3].on('data', (chunk) => {
          text += chunk;
          if (text.includes('\n')) {
            clearTimeout(timer);
            resolve(':' + text.trim());
          }
        });
        xvfb.on('exit', (code) => reject(new Error('webkit: Xvfb ended (' + code + ') before it had a display')));
      });
      const port = await freePort();
      const driver = spawn(WebKitDriver, ['--port=' + port], { stdio: 'ignore', env: { ...process.env, DISPLAY: display } });
      const base = 'http://127.0.0.1:' + port;
      for (let tries = 0; ; ++tries) {
        try {
          await request(base, 'GET', '/status');
          break;
        } catch (error) {
          if (tries > 100) throw new Error('webkit: WebKitWebDriver did not answer: ' + error.message);
          await new Promise((resolve) => setTimeout(resolve, 100));
        }
      }
      const sessions = [];
      return {
        async newPage(width, height) {
          // Now and then, on a loaded machine, the browser started for a
          // session never reports to the driver, which then waits without
          // end; the same request made again gets a session.
          const capabilities = { alwaysMatch: { 'webkitgtk:browserOptions': {
            binary: WebKitBrowser, args: ['--automation', '--geometry=' + width + 'x' + height] } } };
          let session = null;
          for (let attempt = 1; session === null; ++attempt) {
            try {
              session = await request(base, 'POST', '/session', { capabilities }, SessionSeconds);
            } catch (error) {
              if (attempt === SessionAttempts) {
                throw new Error('webkit: no session after ' + SessionAttempts + ' tries of ' + SessionSeconds +
                                ' s: ' + error.message);
              }
              await new Promise((resolve) => setTimeout(resolve, 1000));
            }
          }
          const at = '/session/' + session.sessionId;
          sessions.push(at);
          await request(base, 'POST', at + '/window/rect', { x: 0, y: 0, width, height }).catch(() => {});
          await request(base, 'POST', at + '/timeouts', { script: 120000 });
          const page = {
            engine: 'webkit',
            errors: [],
            goto: (url) => request(base, 'POST', at + '/url', { url }),
            resize: (width, height) => request(base, 'POST', at + '/window/rect', { x: 0, y: 0, width, height }),
            async evaluate(fn, ...args) {
              const result = await request(base, 'POST', at + '/execute/async', scriptOf(fn, args));
              if (result.error !== undefined) throw new Error('webkit: ' + result.error);
              return result.value;
            },
            waitFor: (fn, what, seconds = 30, ...args) => pollUntil(page, fn, what, seconds, args),
            async pressKey(key) {
              const value = WebDriverKeys[key] || key;
              await request(base, 'POST', at + '/actions', { actions: [{ type: 'key', id: 'keyboard', actions: [
                { type: 'keyDown', value }, { type: 'keyUp', value }] }] });
            },
            async close() {
              sessions.splice(sessions.indexOf(at), 1);
              await request(base, 'DELETE', at).catch(() => {});
            },
          };
          return page;
        },
        async close() {
          for (const at of sessions.splice(0)) await request(base, 'DELETE', at).catch(() => {});
          driver.kill();
          xvfb.kill();
        },
      };
    },
  };
}

const engines = [
  puppeteerEngine('chromium', Chromium,
                  { headless: 'new', args: ['--no-sandbox', '--disable-gpu', '--disable-background-timer-throttling'] }),
  puppeteerEngine('firefox', Firefox, { product: 'firefox', protocol: 'webDriverBiDi', headless: true }),
  webkitEngine(),
];

// A test's exit code for "skipped", CTest's SKIP_RETURN_CODE.
function skip(reason) {
  console.log('SKIPPED: ' + reason);
  process.exit(77);
}

// The engines a test of the pages runs in: the whole test is skipped
// without the command (LANTERNA), puppeteer-core or any engine, and each
// engine that is missing is named.
function readyEngines() {
  if (!process.env.LANTERNA) skip('LANTERNA is not set (run through ctest)');
  try {
    require('puppeteer-core');
  } catch (error) {
    skip('puppeteer-core is not installed: run npm ci in tests/web');
  }
  const ready = engines.filter((engine) => engine.available === true);
  for (const engine of engines) {
    if (engine.available !== true) console.log('# ' + engine.name + ' skipped: ' + engine.available);
  }
  if (ready.length === 0) skip('no browser engine is installed (chromium, firefox-esr, webkit2gtk-driver)');
  return ready;
}

// puppeteer-core and Chromium, for a test that runs in Chromium alone; the
// test is skipped without them.
function chromiumOrSkip() {
  if (!installed(Chromium)) skip('chromium is not installed (Debian package chromium)');
  let puppeteer;
  try {
    puppeteer = require('puppeteer-core');
  } catch (error) {
    skip('puppeteer-core is not installed: run npm ci in tests/web');
  }
  return { puppeteer, chromium: Chromium };
}

module.exports = { engines, pollUntil, readyEngines, chromiumOrSkip, skip };
