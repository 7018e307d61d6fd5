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
    redraw: function () { requestDraw(RedrawOnly); },
    // How the picture is drawn: 'webgl' (the palette looked up and the
    // picture scaled by shaders) or '2d' (where WebGL is missing).
    drawing: '',
    // The picture as it is drawn, one RGBA value for each of the machine's
    // pixels (the device pixel at its middle): {width, height, data}.
    readPicture: function () { return readPicture(); },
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
    picture: function (picture, virtualMs, changes) {
      if (hook.frames.length < FrameLogLimit) {
        hook.frames.push({ virtualMs: virtualMs, wallMs: performance.now(), drawn: picture !== null });
      }
      if (picture === null) return;
      latest = picture;
      // A picture equal to the last one is not drawn again.
      if (changes !== 0) requestDraw(changes);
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
    latest = null;
    changed = 0;
    drawer.clear();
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
  // The player hands over each new picture where it lies in the program's
  // memory (web_player.cpp): mode 13h as its 64000 DAC indices and its
  // palette, the text screen as RGBA, with what changed since the picture
  // before.  The page draws the latest at the next requestAnimationFrame:
  // at most once a display refresh, and only when something changed.
  //
  // With WebGL the indices and the palette are textures: a fade uploads
  // only its palette (1 KB), a shader looks the colours up into a texture
  // of the picture's own size, and a second one scales that to the canvas,
  // which has the device's pixels: whole-number steps of nearest neighbour,
  // then smooth across the one device pixel where two of the machine's
  // pixels meet, as the window scales.  Without WebGL the canvas has the
  // picture's own size (320x200 or 640x400), its pixels looked up here, and
  // the browser enlarges it with sharp steps (image-rendering).
  var PixelsChanged = 1;       // web_player.cpp's PictureChange
  var PaletteChanged = 2;
  var RedrawOnly = 4;          // the same picture again (the canvas has a new size)
  var latest = null;           // {pixels, palette, width, height}: places in the program's memory
  var changed = 0;             // what changed since the last draw

  function requestDraw(what) {
    changed |= what;
    if (drawPending) return;
    drawPending = true;
    requestAnimationFrame(draw);
  }

  function draw() {
    drawPending = false;
    if (latest === null || changed === 0 || player === null) return;
    var what = changed;
    changed = 0;
    drawer.draw(latest, what, player.HEAPU8);
    if (what === RedrawOnly) return;
    hook.pictures += 1;
    hook.pictureWidth = latest.width;
    if (hook.firstPictureMs === null && latest.width === 320) hook.firstPictureMs = performance.now();
  }

  function readPicture() {
    if (latest === null || player === null) return null;
    return drawer.read(latest, player.HEAPU8);
  }

  // The 2D canvas: the picture's own size, enlarged by the browser.
  function makeCanvasDrawer() {
    var context = canvas.getContext('2d', { alpha: false });
    var image = null;
    var words = null;                       // the image's pixels as 32-bit words
    var colours = new Uint32Array(256);     // the palette as such words
    var colourBytes = new Uint8Array(colours.buffer);
    return {
      kind: '2d',
      draw: function (picture, what, heap) {
        if (what === RedrawOnly) return;    // the canvas keeps its pixels
        var width = picture.width;
        var height = picture.height;
        if (image === null || image.width !== width || image.height !== height) {
          image = new ImageData(width, height);
          words = new Uint32Array(image.data.buffer);
        }
        if (picture.palette) {
          colourBytes.set(heap.subarray(picture.palette, picture.palette + 1024));
          var indices = heap.subarray(picture.pixels, picture.pixels + width * height);
          for (var i = 0; i < indices.length; ++i) words[i] = colours[indices[i]];
        } else {
          image.data.set(heap.subarray(picture.pixels, picture.pixels + width * height * 4));
        }
        if (canvas.width !== width) canvas.width = width;
        if (canvas.height !== height) canvas.height = height;
        context.putImageData(image, 0, 0);
      },
      clear: function () {
        context.fillStyle = '#000';
        context.fillRect(0, 0, canvas.width, canvas.height);
      },
      read: function (picture) {
        var data = context.getImageData(0, 0, canvas.width, canvas.height).data;
        return { width: canvas.width, height: canvas.height, data: Array.prototype.slice.call(data) };
      },
    };
  }

  var VertexShader =
      'attribute vec2 corner;\n' +
      'uniform float flip;\n' +
      'varying vec2 at;\n' +
      'void main() {\n' +
      '  at = vec2(corner.x, flip > 0.5 ? 1.0 - corner.y : corner.y);\n' +
      '  gl_Position = vec4(corner * 2.0 - 1.0, 0.0, 1.0);\n' +
      '}\n';
  var Precision = '#ifdef GL_FRAGMENT_PRECISION_HIGH\nprecision highp float;\n#else\nprecision mediump float;\n#endif\n';
  // Mode 13h: the colour of each index, into the picture's texture.
  var LookUpShader = Precision +
      'uniform sampler2D indices;\n' +
      'uniform sampler2D palette;\n' +
      'varying vec2 at;\n' +
      'void main() {\n' +
      '  float index = floor(texture2D(indices, at).r * 255.0 + 0.5);\n' +
      '  gl_FragColor = texture2D(palette, vec2((index + 0.5) / 256.0, 0.5));\n' +
      '}\n';
  // The picture's texture (linear filtering) onto the canvas: each device
  // pixel takes the middle of its machine pixel, but for the one within
  // half a step of a border, which blends the two.
  var ScaleShader = Precision +
      'uniform sampler2D picture;\n' +
      'uniform vec2 size;\n' +       // the picture's pixels
      'uniform vec2 steps;\n' +      // whole device pixels to a picture pixel, at least 1
      'varying vec2 at;\n' +
      'void main() {\n' +
      '  vec2 texel = at * size;\n' +
      '  vec2 whole = floor(texel);\n' +
      '  vec2 offset = texel - whole - 0.5;\n' +
      '  vec2 range = 0.5 - 0.5 / steps;\n' +
      '  vec2 blend = (offset - clamp(offset, -range, range)) * steps + 0.5;\n' +
      '  gl_FragColor = texture2D(picture, (whole + blend) / size);\n' +
      '}\n';

  var webGlContextMade = false;

  // Not every browser heeds failIfMajorPerformanceCaveat (Chromium gives
  // SwiftShader all the same): the renderer's name says.  WebKit masks it as
  // "Apple GPU" wherever it runs, which off Apple's machines says nothing
  // (WebKitGTK on Mesa's llvmpipe is named so too): the 2D canvas there.
  function drawnInSoftware(gl) {
    var names = gl.getExtension('WEBGL_debug_renderer_info');
    var renderer = String(gl.getParameter(names ? names.UNMASKED_RENDERER_WEBGL : gl.RENDERER));
    if (/^apple gpu$/i.test(renderer) && !/Mac|iPhone|iPad|iPod/.test(String(navigator.platform))) return true;
    return /swiftshader|llvmpipe|softpipe|software|basic render/i.test(renderer);
  }

  // WebGL, or null where the browser has none, or only one drawn in
  // software (failIfMajorPerformanceCaveat: SwiftShader, llvmpipe), which
  // costs many times what the 2D canvas does; anyWebGl takes that too.
  function makeWebGlDrawer(anyWebGl) {
    var gl = null;
    try {
      gl = canvas.getContext('webgl', { alpha: false, antialias: false, depth: false, stencil: false,
                                        premultipliedAlpha: false, preserveDrawingBuffer: false,
                                        powerPreference: 'low-power', failIfMajorPerformanceCaveat: !anyWebGl });
    } catch (failure) {
      gl = null;
    }
    if (!gl) return null;
    webGlContextMade = true;
    if (!anyWebGl && drawnInSoftware(gl)) return null;
    var lookUp = null;
    var scale = null;
    var indexTexture = null;
    var paletteTexture = null;
    var pictureTexture = null;
    var pictureBuffer = null;   // the framebuffer that draws into pictureTexture
    var pictureSize = [0, 0];   // of pictureTexture
    var indexSize = [0, 0];     // of indexTexture
    var lost = false;

    function compile(type, text) {
      var shader = gl.createShader(type);
      gl.shaderSource(shader, text);
      gl.compileShader(shader);
      return shader;
    }
    function program(fragment, samplers) {
      var made = gl.createProgram();
      gl.attachShader(made, compile(gl.VERTEX_SHADER, VertexShader));
      gl.attachShader(made, compile(gl.FRAGMENT_SHADER, fragment));
      gl.bindAttribLocation(made, 0, 'corner');
      gl.linkProgram(made);
      if (!gl.getProgramParameter(made, gl.LINK_STATUS)) return null;
      gl.useProgram(made);
      var uniforms = {};
      ['flip', 'size', 'steps'].concat(samplers).forEach(function (name) {
        uniforms[name] = gl.getUniformLocation(made, name);
      });
      samplers.forEach(function (name, unit) { gl.uniform1i(uniforms[name], unit); });
      return { program: made, uniforms: uniforms };
    }
    function texture(filter) {
      var made = gl.createTexture();
      gl.bindTexture(gl.TEXTURE_2D, made);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MIN_FILTER, filter);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_MAG_FILTER, filter);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_S, gl.CLAMP_TO_EDGE);
      gl.texParameteri(gl.TEXTURE_2D, gl.TEXTURE_WRAP_T, gl.CLAMP_TO_EDGE);
      return made;
    }
    function setUp() {
      lookUp = program(LookUpShader, ['indices', 'palette']);
      scale = program(ScaleShader, ['picture']);
      if (lookUp === null || scale === null) return false;
      var corners = gl.createBuffer();
      gl.bindBuffer(gl.ARRAY_BUFFER, corners);
      gl.bufferData(gl.ARRAY_BUFFER, new Float32Array([0, 0, 1, 0, 0, 1, 1, 1]), gl.STATIC_DRAW);
      gl.enableVertexAttribArray(0);
      gl.vertexAttribPointer(0, 2, gl.FLOAT, false, 0, 0);
      gl.pixelStorei(gl.UNPACK_ALIGNMENT, 1);
      indexTexture = texture(gl.NEAREST);
      paletteTexture = texture(gl.NEAREST);
      pictureTexture = texture(gl.LINEAR);
      pictureBuffer = gl.createFramebuffer();
      pictureSize = [0, 0];
      indexSize = [0, 0];
      return true;
    }
    if (!setUp()) return null;
    canvas.addEventListener('webglcontextlost', function (event) {
      event.preventDefault();
      lost = true;
    });
    canvas.addEventListener('webglcontextrestored', function () {
      lost = !setUp();
      requestDraw(PixelsChanged | PaletteChanged);
    });

    // The canvas has the device's pixels of its box.
    function fitCanvas(width, height) {
      if (width > 0 && height > 0 && (canvas.width !== width || canvas.height !== height)) {
        canvas.width = width;
        canvas.height = height;
        requestDraw(RedrawOnly);
      }
    }
    if (typeof ResizeObserver !== 'undefined') {
      new ResizeObserver(function (entries) {
        var entry = entries[entries.length - 1];
        var device = entry.devicePixelContentBoxSize && entry.devicePixelContentBoxSize[0];
        if (device) {
          fitCanvas(device.inlineSize, device.blockSize);
        } else {
          var ratio = window.devicePixelRatio || 1;
          fitCanvas(Math.round(entry.contentRect.width * ratio), Math.round(entry.contentRect.height * ratio));
        }
      }).observe(canvas);
    }

    function upload(picture, what, heap) {
      var width = picture.width;
      var height = picture.height;
      if (pictureSize[0] !== width || pictureSize[1] !== height) {
        gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, width, height, 0, gl.RGBA, gl.UNSIGNED_BYTE, null);
        gl.bindFramebuffer(gl.FRAMEBUFFER, pictureBuffer);
        gl.framebufferTexture2D(gl.FRAMEBUFFER, gl.COLOR_ATTACHMENT0, gl.TEXTURE_2D, pictureTexture, 0);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        pictureSize = [width, height];
        what |= PixelsChanged | PaletteChanged;
      }
      if (!picture.palette) {
        if (what & PixelsChanged) {
          gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE,
                           heap.subarray(picture.pixels, picture.pixels + width * height * 4));
        }
        return;
      }
      if (what & PixelsChanged) {
        var indices = heap.subarray(picture.pixels, picture.pixels + width * height);
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, indexTexture);
        if (indexSize[0] !== width || indexSize[1] !== height) {
          gl.texImage2D(gl.TEXTURE_2D, 0, gl.LUMINANCE, width, height, 0, gl.LUMINANCE, gl.UNSIGNED_BYTE, indices);
          indexSize = [width, height];
        } else {
          gl.texSubImage2D(gl.TEXTURE_2D, 0, 0, 0, width, height, gl.LUMINANCE, gl.UNSIGNED_BYTE, indices);
        }
      }
      if (what & PaletteChanged) {
        gl.activeTexture(gl.TEXTURE1);
        gl.bindTexture(gl.TEXTURE_2D, paletteTexture);
        gl.texImage2D(gl.TEXTURE_2D, 0, gl.RGBA, 256, 1, 0, gl.RGBA, gl.UNSIGNED_BYTE,
                      heap.subarray(picture.palette, picture.palette + 1024));
      }
      if (what & (PixelsChanged | PaletteChanged)) {
        gl.bindFramebuffer(gl.FRAMEBUFFER, pictureBuffer);
        gl.viewport(0, 0, width, height);
        gl.useProgram(lookUp.program);
        gl.uniform1f(lookUp.uniforms.flip, 0);
        gl.activeTexture(gl.TEXTURE0);
        gl.bindTexture(gl.TEXTURE_2D, indexTexture);
        gl.activeTexture(gl.TEXTURE1);
        gl.bindTexture(gl.TEXTURE_2D, paletteTexture);
        gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
      }
    }

    // The drawing buffer may be smaller than the canvas asked for (a
    // browser's limit), and is stretched to it.
    function present() {
      var width = gl.drawingBufferWidth;
      var height = gl.drawingBufferHeight;
      gl.viewport(0, 0, width, height);
      gl.useProgram(scale.program);
      gl.uniform1f(scale.uniforms.flip, 1);
      gl.uniform2f(scale.uniforms.size, pictureSize[0], pictureSize[1]);
      gl.uniform2f(scale.uniforms.steps, Math.max(1, Math.floor(width / pictureSize[0])),
                   Math.max(1, Math.floor(height / pictureSize[1])));
      gl.activeTexture(gl.TEXTURE0);
      gl.bindTexture(gl.TEXTURE_2D, pictureTexture);
      gl.drawArrays(gl.TRIANGLE_STRIP, 0, 4);
    }

    return {
      kind: 'webgl',
      draw: function (picture, what, heap) {
        if (lost) return;
        upload(picture, what, heap);
        present();
      },
      clear: function () {
        if (lost) return;
        gl.bindFramebuffer(gl.FRAMEBUFFER, null);
        gl.viewport(0, 0, gl.drawingBufferWidth, gl.drawingBufferHeight);
        gl.clearColor(0, 0, 0, 1);
        gl.clear(gl.COLOR_BUFFER_BIT);
      },
      // The canvas's device pixels at the middle of each picture pixel, as
      // they are drawn (drawn again here: the drawing buffer is not kept
      // once it has been shown).
      read: function (picture, heap) {
        if (lost) return null;
        upload(picture, 0, heap);
        present();
        var width = gl.drawingBufferWidth;
        var height = gl.drawingBufferHeight;
        var all = new Uint8Array(width * height * 4);
        gl.readPixels(0, 0, width, height, gl.RGBA, gl.UNSIGNED_BYTE, all);
        var data = [];
        for (var y = 0; y < picture.height; ++y) {
          var row = height - 1 - Math.floor((y + 0.5) * height / picture.height);
          for (var x = 0; x < picture.width; ++x) {
            var at = (row * width + Math.floor((x + 0.5) * width / picture.width)) * 4;
            data.push(all[at], all[at + 1], all[at + 2], all[at + 3]);
          }
        }
        return { width: picture.width, height: picture.height, data: data };
      },
    };
  }

  // A canvas that gave WebGL a context cannot give a 2D one: a canvas whose
  // shaders failed is replaced by a fresh one (nothing listens to it yet).
  // The page's address may choose: #draw=webgl (WebGL even in software),
  // #draw=2d (the 2D canvas).
  function makeDrawer() {
    var chosen = /(?:^#|&)draw=(webgl|2d)(?:&|$)/.exec(location.hash);
    var drawn = chosen !== null && chosen[1] === '2d' ? null : makeWebGlDrawer(chosen !== null);
    if (drawn !== null) return drawn;
    if (webGlContextMade) {
      var fresh = canvas.cloneNode(false);
      canvas.parentNode.replaceChild(fresh, canvas);
      canvas = fresh;
    }
    return makeCanvasDrawer();
  }
  var drawer = makeDrawer();
  hook.drawing = drawer.kind;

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
      requestDraw(RedrawOnly);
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
