// The page's side of the browser player (docs/web.md): it starts the
// WebAssembly player (web_player.cpp) on a show file, keeps its clock in
// step with wall time, hands it the keys, and draws its screen in the
// canvas at 4:3 as the window does.
//
// The show is the one the page carries (the #lanterna-show script, base64),
// or a file the person opens or drops on the page.  window.lanterna is a
// small hook for tests and for anyone curious: the state of the run, its
// exit code, the pictures and the text.
// SPDX-License-Identifier: GPL-3.0-or-later
(function () {
  'use strict';

  var canvas = document.getElementById('canvas');
  var context = canvas.getContext('2d', { alpha: false });
  var screenBox = document.getElementById('screen');
  var statusText = document.getElementById('status');
  var messageBox = document.getElementById('message');
  var slideList = document.getElementById('slides');
  var slideSection = document.getElementById('slides-section');
  var dropHint = document.getElementById('drop');
  var heading = document.getElementById('heading');

  // The machine's picture at its own size, and the nearest-neighbour
  // enlargement that is then scaled smoothly to the canvas.
  var source = document.createElement('canvas');
  var sourceContext = source.getContext('2d', { alpha: false });
  var prescaled = document.createElement('canvas');
  var prescaledContext = prescaled.getContext('2d', { alpha: false });

  var FrameLogLimit = 100000;

  // ---- the hook -----------------------------------------------------------
  var hook = {
    // loading, ready (no show yet), playing, ended, halted, stopped,
    // not-a-show, error
    state: 'loading',
    message: '',
    fileName: '',
    rootName: '',
    titles: [],
    exitCode: null,
    halted: false,
    reason: '',
    // Lines the player wrote on its text screen (its standard output).
    textLines: [],
    // The text screen's 25 rows when the run ended.
    screenRows: [],
    // Every picture the machine showed at a retrace start: its virtual time
    // (ms), the wall time (performance.now(), ms) and whether it was drawn
    // (false: left out as late).
    frames: [],
    // Events of the run, each with its kind (ev: dac, a full DAC write, two
    // retrace waits of a fade each; flag, the start of a display period;
    // mode, a mode set; key, a key read), virtual and wall time (ms).
    events: [],
    // Pictures drawn on the canvas, and the wall time of the first one in
    // the graphics mode.
    pictures: 0,
    firstPictureMs: null,
    // The width of the picture drawn last: 320 (mode 13h) or 640 (the text
    // screen).
    pictureWidth: 0,
    // [width, height] fixes the canvas's pixel size (tests); null follows
    // the page's layout and the device's pixel ratio.
    canvasSize: null,
    play: function (bytes, name) { play(new Uint8Array(bytes), name || 'SHOW.EXE'); },
    press: function (code) { pressKey(code); },
    redraw: function () { requestDraw(); },
  };
  window.lanterna = hook;

  // ---- the run ------------------------------------------------------------
  var player = null;           // the WebAssembly module, once started
  var running = false;
  var pendingShow = null;      // a show to play once the current run has stopped
  var stopping = false;
  var keys = [];
  var sleeper = null;          // the suspended program's wakeUp
  var sleepTimer = 0;
  var hiddenSeen = document.hidden;
  var frame = null;            // the latest picture (ImageData), not drawn yet if frameDirty
  var frameDirty = false;
  var drawPending = false;

  function wake() {
    if (sleepTimer) clearTimeout(sleepTimer);
    sleepTimer = 0;
    var wakeUp = sleeper;
    sleeper = null;
    if (wakeUp) wakeUp();
  }

  var host = {
    endOfRun: { lanternaEndOfRun: true },
    wait: function (deadline, wakeUp) {
      sleeper = wakeUp;
      var delay = Math.max(0, deadline - performance.now());
      sleepTimer = setTimeout(wake, delay);
    },
    nextKey: function () { return keys.length > 0 ? keys.shift() : -1; },
    stopRequested: function () { return stopping; },
    wasHidden: function () {
      var was = hiddenSeen;
      hiddenSeen = document.hidden;
      return was;
    },
    picture: function (rgba, width, height, virtualMs) {
      if (hook.frames.length < FrameLogLimit) {
        hook.frames.push({ virtualMs: virtualMs, wallMs: performance.now(), drawn: rgba !== null });
      }
      if (rgba === null) return;
      if (frame === null || frame.width !== width || frame.height !== height) frame = new ImageData(width, height);
      frame.data.set(rgba);
      frameDirty = true;
      requestDraw();
    },
    textLine: function (line) { hook.textLines.push(line); },
    event: function (name, virtualMs) {
      if (hook.events.length < FrameLogLimit) hook.events.push({ ev: name, virtualMs: virtualMs, wallMs: performance.now() });
    },
    screenRows: function (rows) { hook.screenRows = rows.split('\n').slice(0, 25); },
    leave: function (exitCode, halted, reason) {
      hook.exitCode = exitCode;
      hook.halted = halted;
      hook.reason = reason;
      if (stopping) {
        hook.state = 'stopped';
      } else if (halted) {
        hook.state = 'halted';
        setStatus('The virtual PC stopped the player: ' + reason + '.');
      } else {
        hook.state = 'ended';
        setStatus('The show has ended (exit code ' + exitCode + ').');
      }
    },
  };

  function setStatus(text) { statusText.textContent = text; }

  function showMessage(text) {
    hook.message = text;
    messageBox.textContent = text;
    messageBox.hidden = text === '';
  }

  function listSlides(titles) {
    slideList.textContent = '';
    titles.forEach(function (title) {
      var item = document.createElement('li');
      item.textContent = title;
      slideList.appendChild(item);
    });
    slideSection.hidden = titles.length === 0;
  }

  function play(bytes, name) {
    if (player === null) {
      pendingShow = { bytes: bytes, name: name };
      return;
    }
    if (running) {
      // The run that plays is stopped first (it ends in finish()).
      pendingShow = { bytes: bytes, name: name };
      stopping = true;
      wake();
      return;
    }
    start(bytes, name);
  }

  function start(bytes, name) {
    showMessage('');
    hook.fileName = name;
    hook.exitCode = null;
    hook.halted = false;
    hook.reason = '';
    hook.textLines = [];
    hook.screenRows = [];
    hook.frames = [];
    hook.events = [];
    var buffer = player._lanterna_show_buffer(bytes.length);
    player.HEAPU8.set(bytes, buffer);
    var info = JSON.parse(player.ccall('lanterna_inspect', 'string', ['number', 'string'], [bytes.length, name]));
    if (info.notAShow !== undefined) {
      hook.state = 'not-a-show';
      setStatus('');
      showMessage('\u201c' + name + '\u201d is not a Lanterna show file (' + info.notAShow +
                  '). A show file is the .EXE that lanterna build writes.');
      return;
    }
    hook.rootName = info.rootName;
    hook.titles = info.titles;
    if (slideList.children.length === 0 || slideList.dataset.fromFile) {
      listSlides(info.titles);
      slideList.dataset.fromFile = '1';
    }
    if (heading.dataset.anyShow) heading.textContent = info.rootName + ' \u2014 Lanterna';
    dropHint.hidden = true;
    running = true;
    stopping = false;
    keys = [];
    hook.state = 'playing';
    setStatus('Playing ' + info.rootName + ': any key ends the show.');
    canvas.focus({ preventScroll: true });
    var stack = player.stackSave();
    var result;
    try {
      result = player.ccall('lanterna_play', 'number', ['number', 'string'], [bytes.length, name], { async: true });
    } catch (failure) {
      finish(failure, stack);
      return;
    }
    Promise.resolve(result).then(function () { finish(null, stack); }, function (failure) { finish(failure, stack); });
  }

  // A run ends by a throw from the player's end (lanterna_js_leave), which
  // leaves the program's stack where it was: it is put back here.
  function finish(failure, stack) {
    player.stackRestore(stack);
    running = false;
    if (failure && failure !== host.endOfRun) {
      hook.state = 'error';
      setStatus('');
      showMessage('The player failed: ' + failure);
      if (typeof console !== 'undefined') console.error(failure);
    }
    if (pendingShow !== null) {
      var next = pendingShow;
      pendingShow = null;
      start(next.bytes, next.name);
    }
  }

  // ---- drawing --------------------------------------------------------------
  function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(draw);
  }

  function sizeCanvas() {
    var width, height;
    if (hook.canvasSize) {
      width = hook.canvasSize[0];
      height = hook.canvasSize[1];
    } else {
      var box = canvas.getBoundingClientRect();
      var ratio = window.devicePixelRatio || 1;
      width = Math.max(1, Math.round(box.width * ratio));
      height = Math.max(1, Math.round(box.height * ratio));
    }
    if (canvas.width !== width) canvas.width = width;
    if (canvas.height !== height) canvas.height = height;
  }

  // As the window (src/screen/layout.h, computed by the player's own code):
  // whole-number nearest-neighbour enlargement to at least the 4:3 size it
  // is shown at, then smooth scaling to it.
  function draw() {
    drawPending = false;
    if (frame === null || player === null) return;
    if (frameDirty) {
      if (source.width !== frame.width) source.width = frame.width;
      if (source.height !== frame.height) source.height = frame.height;
      sourceContext.putImageData(frame, 0, 0);
      frameDirty = false;
    }
    sizeCanvas();
    var at = player._lanterna_layout(canvas.width, canvas.height, frame.width, frame.height) >> 2;
    var layout = player.HEAP32.subarray(at, at + 7);
    var x = layout[0], y = layout[1], w = layout[2], h = layout[3];
    var scaleX = layout[4], scaleY = layout[5], smooth = layout[6] !== 0;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
    if (smooth && (scaleX > 1 || scaleY > 1)) {
      var pw = frame.width * scaleX, ph = frame.height * scaleY;
      if (prescaled.width !== pw) prescaled.width = pw;
      if (prescaled.height !== ph) prescaled.height = ph;
      prescaledContext.imageSmoothingEnabled = false;
      prescaledContext.drawImage(source, 0, 0, pw, ph);
      context.imageSmoothingEnabled = true;
      context.imageSmoothingQuality = 'low';
      context.drawImage(prescaled, x, y, w, h);
    } else {
      context.imageSmoothingEnabled = smooth;
      context.drawImage(source, x, y, w, h);
    }
    hook.pictures += 1;
    hook.pictureWidth = frame.width;
    if (hook.firstPictureMs === null && frame.width === 320) hook.firstPictureMs = performance.now();
  }

  if (typeof ResizeObserver !== 'undefined') new ResizeObserver(requestDraw).observe(canvas);

  // ---- keys -----------------------------------------------------------------
  // KeyboardEvent.code (the key's place, as on a US keyboard) to the BIOS's
  // scan code; the character comes from the key itself.
  var ScanCodes = {
    Escape: 0x01, Digit1: 0x02, Digit2: 0x03, Digit3: 0x04, Digit4: 0x05, Digit5: 0x06, Digit6: 0x07,
    Digit7: 0x08, Digit8: 0x09, Digit9: 0x0A, Digit0: 0x0B, Minus: 0x0C, Equal: 0x0D, Backspace: 0x0E,
    Tab: 0x0F, KeyQ: 0x10, KeyW: 0x11, KeyE: 0x12, KeyR: 0x13, KeyT: 0x14, KeyY: 0x15, KeyU: 0x16,
    KeyI: 0x17, KeyO: 0x18, KeyP: 0x19, BracketLeft: 0x1A, BracketRight: 0x1B, Enter: 0x1C,
    NumpadEnter: 0x1C, KeyA: 0x1E, KeyS: 0x1F, KeyD: 0x20, KeyF: 0x21, KeyG: 0x22, KeyH: 0x23,
    KeyJ: 0x24, KeyK: 0x25, KeyL: 0x26, Semicolon: 0x27, Quote: 0x28, Backquote: 0x29, Backslash: 0x2B,
    KeyZ: 0x2C, KeyX: 0x2D, KeyC: 0x2E, KeyV: 0x2F, KeyB: 0x30, KeyN: 0x31, KeyM: 0x32, Comma: 0x33,
    Period: 0x34, Slash: 0x35, NumpadMultiply: 0x37, Space: 0x39, NumpadSubtract: 0x4A,
    NumpadAdd: 0x4E, F1: 0x3B, F2: 0x3C, F3: 0x3D, F4: 0x3E, F5: 0x3F, F6: 0x40, F7: 0x41, F8: 0x42,
    F9: 0x43, F10: 0x44, ArrowUp: 0x48, ArrowLeft: 0x4B, ArrowRight: 0x4D, ArrowDown: 0x50,
  };
  // Keys whose character is fixed whatever the layout says.
  var Characters = { Escape: 0x1B, Backspace: 0x08, Tab: 0x09, Enter: 0x0D, NumpadEnter: 0x0D, Space: 0x20 };
  var CtrlBreak = 0x0000;

  // The BIOS key code (scan code << 8 | character) of a key event, or null
  // for a key the player is not given (modifiers alone, the browser's own
  // shortcuts with Ctrl, Alt or Meta).
  function biosKey(event) {
    if (event.ctrlKey && (event.code === 'Pause' || event.key === 'Cancel' || event.code === 'ScrollLock')) {
      return CtrlBreak;
    }
    if (event.ctrlKey || event.altKey || event.metaKey) return null;
    var scan = ScanCodes[event.code];
    var printable = event.key.length === 1 && event.key.charCodeAt(0) >= 0x20 && event.key.charCodeAt(0) < 0x7F;
    if (scan === undefined) return printable ? event.key.charCodeAt(0) : null;
    if (Characters[event.code] !== undefined) return scan << 8 | Characters[event.code];
    if ((scan >= 0x3B && scan <= 0x44) || scan >= 0x47) return scan << 8;   // function and cursor keys
    return scan << 8 | (printable ? event.key.charCodeAt(0) : 0);
  }

  function pressKey(code) {
    if (!running) return;
    keys.push(code);
    wake();
  }

  document.addEventListener('keydown', function (event) {
    if (!running || event.target instanceof HTMLInputElement) return;
    var code = biosKey(event);
    if (code === null) return;
    event.preventDefault();
    pressKey(code);
  });

  // ---- hidden tab ----------------------------------------------------------
  // Timers are held back while the page is hidden: when it shows again the
  // show catches up with wall time at once (realtime/pacer.h, wasAway).
  document.addEventListener('visibilitychange', function () {
    if (document.hidden) {
      hiddenSeen = true;
    } else {
      wake();
      requestDraw();
    }
  });

  // ---- full screen -----------------------------------------------------------
  function toggleFullscreen() {
    if (document.fullscreenElement) {
      document.exitFullscreen();
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen().catch(function () {});
    }
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  screenBox.addEventListener('dblclick', toggleFullscreen);
  document.addEventListener('fullscreenchange', requestDraw);

  // ---- opening and dropping files -------------------------------------------
  function playFile(file) {
    file.arrayBuffer().then(function (buffer) { play(new Uint8Array(buffer), file.name); });
  }
  document.getElementById('open').addEventListener('change', function (event) {
    if (event.target.files.length > 0) playFile(event.target.files[0]);
    event.target.value = '';
  });
  document.addEventListener('dragover', function (event) {
    event.preventDefault();
    document.body.classList.add('dragging');
  });
  document.addEventListener('dragleave', function () { document.body.classList.remove('dragging'); });
  document.addEventListener('drop', function (event) {
    event.preventDefault();
    document.body.classList.remove('dragging');
    if (event.dataTransfer && event.dataTransfer.files.length > 0) playFile(event.dataTransfer.files[0]);
  });

  // ---- start ------------------------------------------------------------------
  var carried = document.getElementById('lanterna-show');
  var carriedText = carried.textContent.trim();
  if (carriedText === '') {
    heading.dataset.anyShow = '1';
    slideSection.hidden = true;
    dropHint.hidden = false;
  } else {
    var binary = atob(carriedText);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    pendingShow = { bytes: bytes, name: carried.dataset.name || 'SHOW.EXE' };
  }
  setStatus('Starting the player\u2026');

  LanternaPlayer({ host: host }).then(function (module) {
    player = module;
    hook.state = 'ready';
    setStatus(pendingShow === null ? 'Open a show file, or drop one on the page.' : '');
    if (pendingShow !== null) {
      var first = pendingShow;
      pendingShow = null;
      start(first.bytes, first.name);
    }
  }, function (failure) {
    hook.state = 'error';
    showMessage('The player could not start in this browser: ' + failure);
  });
})();
