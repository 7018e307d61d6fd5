// The page's side of the browser player (docs/web.md): it starts the
// WebAssembly player (web_player.cpp) on a show file, keeps its clock in
// step with wall time, hands it the keys and the taps, and puts its screen
// in the canvas, which the browser shows at 4:3.
//
// The show is the one the page carries (the #lanterna-show script: gzip in
// base64, or plain base64), or a file the person opens or drops on the
// page.  window.lanterna is a small hook for tests and for anyone curious:
// the state of the run, its exit code, the pictures and the text.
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
  var againButton = document.getElementById('again');

  var FrameLogLimit = 100000;
  // The largest file the page reads: a show file is at most about 4.6 MB
  // (the player, 70 records and 70 images of at most 65000 bytes).
  var MaxFileBytes = 256 * 1024 * 1024;
  // A second tap within this long is a double tap (full screen); a single
  // tap is a key once it has passed.
  var DoubleTapMs = 300;
  var SpaceKey = 0x3920;

  // ---- the hook -----------------------------------------------------------
  var hook = {
    // loading, ready (no show yet), playing, ended, halted, stopped,
    // not-a-show, error
    state: 'loading',
    message: '',
    fileName: '',
    rootName: '',
    // The title the show plays under (the heading; the tab's title adds
    // " - Lanterna").
    title: '',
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
    // Pictures put in the canvas, and the wall time of the first one in
    // the graphics mode.
    pictures: 0,
    firstPictureMs: null,
    // The width of the picture put in the canvas last: 320 (mode 13h) or
    // 640 (the text screen); the canvas has the picture's own size.
    pictureWidth: 0,
    // The largest file the page reads (bytes); a larger one gets a message.
    maxFileBytes: MaxFileBytes,
    play: function (bytes, name) { takeFile(new Uint8Array(bytes), name || 'SHOW.EXE'); },
    press: function (code) { pressKey(code); },
    redraw: function () { requestDraw(); },
  };
  window.lanterna = hook;

  // ---- the run ------------------------------------------------------------
  var player = null;           // the WebAssembly module, once started
  var running = false;
  var afterStop = null;        // what to do once the run that plays has stopped
  var waiting = null;          // a file given before the player had started
  var stopping = false;
  var keys = [];
  var sleeper = null;          // the suspended program's wakeUp
  var sleepTimer = 0;
  var hiddenSeen = document.hidden;
  var frame = null;            // the latest picture (ImageData), not drawn yet if frameDirty
  var frameDirty = false;
  var drawPending = false;
  var fileCount = 0;
  var current = null;          // the show that plays or played last: {path, name, info, carried}

  // The page's own show: its title and slide list as the page was written.
  var carried = document.getElementById('lanterna-show');
  var pageTitle = heading.textContent;
  var pageSlides = Array.prototype.map.call(slideList.children, function (item) { return item.textContent; });
  var anyShowHeading = 'Lanterna: open or drop a show file';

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
        againButton.hidden = false;
      } else {
        hook.state = 'ended';
        setStatus('The show has ended (exit code ' + exitCode + ').');
        againButton.hidden = false;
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

  function setTitle(title) {
    hook.title = title;
    heading.textContent = title;
    document.title = title === anyShowHeading ? 'Lanterna \u2014 play a show file' : title + ' \u2014 Lanterna';
  }

  function clearPicture() {
    frame = null;
    frameDirty = false;
    context.fillStyle = '#000';
    context.fillRect(0, 0, canvas.width, canvas.height);
  }

  // Stops the run that plays, if any, then does next.
  function stopThen(next) {
    if (!running) {
      next();
      return;
    }
    afterStop = next;
    stopping = true;
    wake();
  }

  function forget(path) {
    if (current !== null && current.path === path) return;
    try { player.FS.unlink(path); } catch (failure) { /* not there */ }
  }

  // The show reader's look at a file, called directly: ccall would give a
  // promise while a run is suspended.
  function inspect(path, name) {
    var stack = player.stackSave();
    var text = function (value) {
      var size = player.lengthBytesUTF8(value) + 1;
      var at = player.stackAlloc(size);
      player.stringToUTF8(value, at, size);
      return at;
    };
    try {
      return player.UTF8ToString(player._lanterna_inspect(text(path), text(name)));
    } finally {
      player.stackRestore(stack);
    }
  }

  // A file given to the page (opened, dropped, or the page's own show): its
  // bytes become the memory file system's file as they are (not a copy),
  // the show reader looks at it there, and it plays, instead of what
  // played, or the page says why not.
  function takeFile(bytes, name, isCarried) {
    if (player === null) {
      waiting = { bytes: bytes, name: name, carried: !!isCarried };
      return;
    }
    try { player.FS.mkdir('/lanterna'); } catch (failure) { /* there already */ }
    var path = '/lanterna/file-' + (++fileCount) + '.bin';
    player.FS.writeFile(path, bytes, { canOwn: true });
    var info = JSON.parse(inspect(path, name));
    if (info.notAShow !== undefined) {
      try { player.FS.unlink(path); } catch (failure) { /* gone */ }
      refuse(name, '\u201c' + name + '\u201d is not a Lanterna show file (' + info.notAShow +
                   '). A show file is the .EXE that lanterna build writes.');
      return;
    }
    var show = { path: path, name: name, info: info, carried: !!isCarried };
    stopThen(function () { start(show); });
  }

  // A file that does not play: what played stops, and the message says why.
  function refuse(name, text) {
    stopThen(function () {
      hook.state = 'not-a-show';
      hook.fileName = name;
      againButton.hidden = true;
      clearPicture();
      setTitle(anyShowHeading);
      listSlides([]);
      dropHint.hidden = false;
      setStatus('Nothing plays: ' + name + ' is no show file.');
      showMessage(text);
    });
  }

  function start(show) {
    var previous = current;
    current = show;
    if (previous !== null && previous.path !== show.path) forget(previous.path);
    showMessage('');
    againButton.hidden = true;
    hook.fileName = show.name;
    hook.exitCode = null;
    hook.halted = false;
    hook.reason = '';
    hook.textLines = [];
    hook.screenRows = [];
    hook.frames = [];
    hook.events = [];
    hook.rootName = show.info.rootName;
    hook.titles = show.info.titles;
    setTitle(show.carried && pageTitle !== '' ? pageTitle : show.info.rootName);
    listSlides(show.carried && pageSlides.length > 0 ? pageSlides : show.info.titles);
    dropHint.hidden = true;
    running = true;
    stopping = false;
    keys = [];
    hook.state = 'playing';
    setStatus('Playing ' + hook.title + ': any key or a tap on the picture ends the show.');
    canvas.focus({ preventScroll: true });
    var stack = player.stackSave();
    var result;
    try {
      result = player.ccall('lanterna_play', 'number', ['string', 'string'], [show.path, show.name], { async: true });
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
    stopping = false;
    if (failure && failure !== host.endOfRun) {
      hook.state = 'error';
      setStatus('');
      showMessage('The player failed: ' + failure);
      if (typeof console !== 'undefined') console.error(failure);
    }
    var next = afterStop;
    afterStop = null;
    if (next !== null) next();
  }

  // ---- drawing --------------------------------------------------------------
  // The canvas has the picture's own size (320x200 in mode 13h, 640x400 for
  // the text screen); the page's style shows it at 4:3 with sharp steps
  // (image-rendering), so a picture costs one copy of its pixels.
  function requestDraw() {
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(draw);
  }

  function draw() {
    drawPending = false;
    if (frame === null || !frameDirty) return;
    if (canvas.width !== frame.width) canvas.width = frame.width;
    if (canvas.height !== frame.height) canvas.height = frame.height;
    context.putImageData(frame, 0, 0);
    frameDirty = false;
    hook.pictures += 1;
    hook.pictureWidth = frame.width;
    if (hook.firstPictureMs === null && frame.width === 320) hook.firstPictureMs = performance.now();
  }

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

  // The show takes keys while its picture has the focus, or in full screen;
  // elsewhere, and Tab always, keys are the browser's (scrolling, moving the
  // focus on).
  function pictureHasKeys() {
    return document.activeElement === canvas || document.fullscreenElement === screenBox ||
           document.webkitFullscreenElement === screenBox;
  }

  document.addEventListener('keydown', function (event) {
    if (!running || !pictureHasKeys() || event.code === 'Tab') return;
    var code = biosKey(event);
    if (code === null) return;
    event.preventDefault();
    pressKey(code);
  });

  // ---- taps -------------------------------------------------------------------
  // A tap (or a click) on the picture is a key, once no second tap has come;
  // a double tap is full screen.
  var tapTimer = 0;
  canvas.addEventListener('click', function () {
    canvas.focus({ preventScroll: true });
    if (tapTimer) {
      clearTimeout(tapTimer);
      tapTimer = 0;
      toggleFullscreen();
      return;
    }
    tapTimer = setTimeout(function () {
      tapTimer = 0;
      pressKey(SpaceKey);
    }, DoubleTapMs);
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
    if (document.fullscreenElement || document.webkitFullscreenElement) {
      (document.exitFullscreen || document.webkitExitFullscreen).call(document);
    } else if (screenBox.requestFullscreen) {
      screenBox.requestFullscreen().catch(function () {});
    } else if (screenBox.webkitRequestFullscreen) {
      screenBox.webkitRequestFullscreen();
    }
    canvas.focus({ preventScroll: true });
  }
  document.getElementById('fullscreen').addEventListener('click', toggleFullscreen);
  againButton.addEventListener('click', function () {
    if (current !== null && !running) start(current);
  });

  // ---- opening and dropping files -------------------------------------------
  function playFile(file) {
    if (file.size > hook.maxFileBytes) {
      refuse(file.name, '\u201c' + file.name + '\u201d is too large for this page (' +
                        (file.size / 1048576).toFixed(1) + ' MB): a show file is at most about 5 MB.');
      return;
    }
    file.arrayBuffer().then(function (buffer) { takeFile(new Uint8Array(buffer), file.name); }, function (failure) {
      refuse(file.name, '\u201c' + file.name + '\u201d could not be read: ' + (failure && failure.name || failure) + '.');
    });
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
  function fromBase64(text) {
    var binary = atob(text);
    var bytes = new Uint8Array(binary.length);
    for (var i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
  }

  // The page's own show, unpacked (DecompressionStream: no network).
  function carriedShow() {
    var text = carried.textContent.trim();
    if (text === '') return Promise.resolve(null);
    var bytes = fromBase64(text);
    if (carried.dataset.encoding !== 'gzip') return Promise.resolve(bytes);
    var stream = new Blob([bytes]).stream().pipeThrough(new DecompressionStream('gzip'));
    return new Response(stream).arrayBuffer().then(function (buffer) { return new Uint8Array(buffer); });
  }

  if (carried.textContent.trim() === '') {
    setTitle(anyShowHeading);
    slideSection.hidden = true;
    dropHint.hidden = false;
  }
  setStatus('Starting the player\u2026');
  canvas.focus({ preventScroll: true });

  Promise.all([LanternaPlayer({ host: host }), carriedShow()]).then(function (results) {
    player = results[0];
    hook.state = 'ready';
    setStatus(results[1] === null && waiting === null ? 'Open a show file, or drop one on the page.' : '');
    if (results[1] !== null && waiting === null) {
      takeFile(results[1], carried.dataset.name || 'SHOW.EXE', true);
    } else if (waiting !== null) {
      var first = waiting;
      waiting = null;
      takeFile(first.bytes, first.name, first.carried);
    }
  }, function (failure) {
    hook.state = 'error';
    showMessage('The player could not start in this browser: ' + failure);
  });
})();
