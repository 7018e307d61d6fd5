// The studio page's script (docs/studio.md): the pictures a person drops or
// chooses, in natural order (img2 before img10), the settings, and a build
// in a Web Worker that runs the authoring module; the show file comes back
// as a download, NAME.EXE.
//
// The pictures are decoded here, one at a time (createImageBitmap, turned
// upright by their Exif orientation, then a canvas's pixels), and handed to
// the worker, which fits each at once: one full-size picture is held at a
// time.  window.lanternaStudio is a small hook for tests: the state, the
// messages, the last build's script, the show's bytes and root name, and
// addFiles(files).
// SPDX-License-Identifier: GPL-3.0-or-later
(function () {
  'use strict';

  var slideList = document.getElementById('slides');
  var statusText = document.getElementById('status');
  var messageBox = document.getElementById('messages');
  var buildButton = document.getElementById('build');
  var download = document.getElementById('download');
  var nameInput = document.getElementById('name');
  var durationInput = document.getElementById('duration');
  var effectIn = document.getElementById('effect-in');
  var effectOut = document.getElementById('effect-out');
  var fitSelect = document.getElementById('fit');

  var hook = { state: 'loading', messages: '', rootName: '', bytes: null, script: '', addFiles: addFiles };
  window.lanternaStudio = hook;

  var files = [];
  var facts = null;
  var natural = new Intl.Collator(undefined, { numeric: true, sensitivity: 'base' });

  var workerCode = document.getElementById('lanterna-studio-worker').textContent;
  var workerUrl = URL.createObjectURL(new Blob([workerCode], { type: 'text/javascript' }));
  var worker = null;
  var waiting = null;  // the reply a build waits for: {type, resolve, reject}

  // A worker whose module failed (out of memory, say) is not used again:
  // the build waiting on it fails, and a new one is started.
  function startWorker() {
    worker = new Worker(workerUrl);
    worker.onmessage = function (event) {
      var message = event.data;
      if (message.type === 'facts') {
        if (!facts) {
          facts = message.facts;
          fillSettings();
          setState('ready', 'Add pictures to make a show.');
        }
        return;
      }
      if (message.type === 'failed') {
        worker.terminate();
        startWorker();
        if (waiting) {
          var reject = waiting.reject;
          waiting = null;
          reject(new Error('the studio failed: ' + message.message));
        } else {
          setState('error', 'The studio failed: ' + message.message);
        }
        return;
      }
      if (waiting && waiting.type === message.type) {
        var resolve = waiting.resolve;
        waiting = null;
        resolve(message);
      }
    };
    worker.onerror = function (event) { setState('error', 'The studio could not start: ' + event.message); };
    if (!facts) worker.postMessage({ type: 'facts' });
  }
  startWorker();

  function ask(message, replyType, transfer) {
    return new Promise(function (resolve, reject) {
      waiting = { type: replyType, resolve: resolve, reject: reject };
      worker.postMessage(message, transfer || []);
    });
  }

  function setState(state, text) {
    hook.state = state;
    statusText.textContent = text;
  }

  function option(select, value) {
    var element = document.createElement('option');
    element.value = value;
    element.textContent = value;
    select.appendChild(element);
  }

  function fillSettings() {
    facts.effects.forEach(function (name) {
      option(effectIn, name);
      option(effectOut, name);
    });
    facts.fits.forEach(function (name) { option(fitSelect, name); });
    effectIn.value = facts.defaults.effect_in;
    effectOut.value = facts.defaults.effect_out;
    fitSelect.value = facts.defaults.fit;
    durationInput.value = String(facts.defaults.duration);
  }

  // ---- the pictures --------------------------------------------------------
  function addFiles(list) {
    Array.prototype.forEach.call(list, function (file) { files.push(file); });
    files.sort(function (a, b) { return natural.compare(a.name, b.name); });
    showSlides();
  }

  function showSlides() {
    slideList.textContent = '';
    files.forEach(function (file, index) {
      var item = document.createElement('li');
      item.appendChild(document.createTextNode(file.name));
      var remove = document.createElement('button');
      remove.type = 'button';
      remove.textContent = 'Remove';
      remove.setAttribute('aria-label', 'Remove ' + file.name);
      remove.addEventListener('click', function () {
        files.splice(index, 1);
        showSlides();
      });
      item.appendChild(remove);
      slideList.appendChild(item);
    });
    buildButton.disabled = files.length === 0 || !facts;
  }

  document.getElementById('open').addEventListener('change', function (event) {
    addFiles(event.target.files);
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
    if (event.dataTransfer && event.dataTransfer.files) addFiles(event.dataTransfer.files);
  });

  // ---- the script ------------------------------------------------------------
  // A TOML basic string: JSON's escapes are TOML's, but for DEL.  Texts in
  // composed form (NFC), as the command puts them: a name some systems
  // store decomposed (e and a combining accent) is é all the same.
  function tomlString(text) { return JSON.stringify(text.normalize('NFC')).replace(/\x7f/g, '\\u007F'); }

  // The image text of slide k: the file's name, unless it holds what a
  // script takes for a pattern.
  function imageText(file, k) {
    return /[*?[\]{}\\/]/.test(file.name) ? 'picture ' + (k + 1) : file.name;
  }

  function makeScript() {
    var lines = [];
    var name = nameInput.value.trim();
    if (name) lines.push('name = ' + tomlString(name));
    var duration = Number(durationInput.value);
    if (durationInput.value !== '' && isFinite(duration)) lines.push('duration = ' + duration);
    lines.push('effect_in = ' + tomlString(effectIn.value));
    lines.push('effect_out = ' + tomlString(effectOut.value));
    lines.push('fit = ' + tomlString(fitSelect.value));
    files.forEach(function (file, k) {
      lines.push('', '[[slide]]', 'image = ' + tomlString(imageText(file, k)));
    });
    return lines.join('\n') + '\n';
  }

  // ---- building ---------------------------------------------------------------
  function formatOf(file) {
    var kinds = { 'image/png': 'PNG', 'image/jpeg': 'JPEG', 'image/gif': 'GIF', 'image/bmp': 'BMP',
                  'image/webp': 'WebP', 'image/heic': 'HEIC', 'image/avif': 'AVIF', 'image/tiff': 'TIFF' };
    return kinds[file.type] || file.type || 'picture';
  }

  // The picture's pixels as the browser decodes them, upright.
  function decode(file) {
    return createImageBitmap(file, { imageOrientation: 'from-image', premultiplyAlpha: 'none' }).then(function (bitmap) {
      var width = bitmap.width, height = bitmap.height;
      if (width * height > facts.maxPicturePixels) {
        bitmap.close();
        return { width: width, height: height, rgba: null };
      }
      var canvas = document.createElement('canvas');
      canvas.width = width;
      canvas.height = height;
      var context = canvas.getContext('2d', { willReadFrequently: true });
      context.drawImage(bitmap, 0, 0);
      bitmap.close();
      var pixels = context.getImageData(0, 0, width, height).data;
      canvas.width = canvas.height = 0;
      return { width: width, height: height, rgba: pixels.buffer };
    });
  }

  async function build() {
    buildButton.disabled = true;
    download.hidden = true;
    messageBox.textContent = '';
    hook.bytes = null;
    setState('building', 'Reading the settings\u2026');
    hook.script = makeScript();
    var begun = await ask({ type: 'begin', script: hook.script }, 'begun');
    if (begun.count < 0) {
      finish(false, begun.messages);
      return;
    }
    for (var k = 0; k < files.length; ++k) {
      setState('building', 'Picture ' + (k + 1) + ' of ' + files.length + ': ' + files[k].name);
      var picture = null, why = '';
      try {
        picture = await decode(files[k]);
      } catch (error) {
        why = 'the browser cannot open it as a picture';
      }
      if (picture) {
        await ask({ type: 'picture', slide: k, width: picture.width, height: picture.height,
                    format: formatOf(files[k]), rgba: picture.rgba }, 'fitted',
                  picture.rgba ? [picture.rgba] : []);
      } else {
        await ask({ type: 'picture-error', slide: k, why: why }, 'fitted');
      }
    }
    setState('building', 'Choosing the colours and writing the show\u2026');
    var built = await ask({ type: 'build' }, 'built');
    if (built.ok) {
      hook.bytes = new Uint8Array(built.bytes);
      hook.rootName = built.rootName;
      if (download.href) URL.revokeObjectURL(download.href);
      download.href = URL.createObjectURL(new Blob([built.bytes], { type: 'application/octet-stream' }));
      download.download = built.rootName + '.EXE';
      download.textContent = 'Download ' + built.rootName + '.EXE (' + built.bytes.byteLength + ' bytes)';
      download.hidden = false;
    }
    finish(built.ok, built.messages);
  }

  function finish(ok, messages) {
    hook.messages = messages;
    // The messages name the page's own script, /studio/show.toml: the
    // line numbers mean nothing to a person here.
    messageBox.textContent = messages.replace(/^\/studio\/show\.toml:(\d+: )?/gm, '');
    setState(ok ? 'built' : 'failed', ok ? 'The show is made.' : 'The show could not be made: see below.');
    buildButton.disabled = files.length === 0;
  }

  buildButton.addEventListener('click', function () {
    build().catch(function (error) { finish(false, String((error && error.message) || error)); });
  });
})();
