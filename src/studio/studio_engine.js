// The studio's engine (docs/studio.md): the authoring module of `lanterna
// build` in Web Workers, behind one small API the page calls,
// window.LanternaStudioEngine:
//
//   var engine = LanternaStudioEngine.create();
//   engine.ready                        Promise -> the module's facts
//   engine.build({script, sources, onProgress(done, total, text)})
//                                       Promise -> {ok, bytes, rootName, messages,
//                                                   showMessages, slides: [{messages, thumbnail}]}
//   engine.thumbnail(source, settings)  Promise -> {width, height, rgba, pictureWidth,
//                                                   pictureHeight, messages}
//   engine.open(bytes)                  Promise -> {ok, messages, script, slides: [{fileName, png, source}]}
//
// A source is a File or Blob (decoded by the browser: createImageBitmap,
// upright by its Exif orientation, then a canvas's pixels), or an imported
// slide {indexed: {width, height, indices, palette}}.  The workers' code is
// the page's inert <script type="text/plain" id="lanterna-studio-worker">,
// started from a Blob (a page from a file gets no modules and no shared
// memory).
// SPDX-License-Identifier: GPL-3.0-or-later
(function () {
  'use strict';

  var kinds = { 'image/png': 'PNG', 'image/jpeg': 'JPEG', 'image/gif': 'GIF', 'image/bmp': 'BMP',
                'image/webp': 'WEBP', 'image/heic': 'HEIC', 'image/avif': 'AVIF', 'image/tiff': 'TIFF' };
  function formatOf(source) {
    return (source && kinds[source.type]) || (source && source.type) || 'picture';
  }

  function workerUrl() {
    var element = document.getElementById('lanterna-studio-worker');
    if (!element) throw new Error('the page holds no studio worker');
    return URL.createObjectURL(new Blob([element.textContent], { type: 'text/javascript' }));
  }

  // One worker, one module: its requests answered in order.
  function Worker1(url) {
    this.url = url;
    this.waiting = [];
    this.start();
  }
  Worker1.prototype.start = function () {
    var self = this;
    this.worker = new Worker(this.url);
    this.worker.onmessage = function (event) {
      var message = event.data;
      if (message.type === 'failed') {
        // A module that failed (out of memory, say) is not used again.
        self.worker.terminate();
        var waiting = self.waiting;
        self.waiting = [];
        self.start();
        waiting.forEach(function (w) { w.reject(new Error('the studio failed: ' + message.message)); });
        return;
      }
      var w = self.waiting.shift();
      if (w) w.resolve(message);
    };
    this.worker.onerror = function (event) {
      var waiting = self.waiting;
      self.waiting = [];
      waiting.forEach(function (w) { w.reject(new Error('the studio could not start: ' + event.message)); });
    };
  };
  Worker1.prototype.ask = function (message, transfer) {
    var self = this;
    return new Promise(function (resolve, reject) {
      self.waiting.push({ resolve: resolve, reject: reject });
      self.worker.postMessage(message, transfer || []);
    });
  };

  // The picture's pixels as the browser decodes them, upright; rgba null for
  // one over the pixel limit.
  function decode(blob, maxPixels) {
    return createImageBitmap(blob, { imageOrientation: 'from-image', premultiplyAlpha: 'none' }).then(function (bitmap) {
      var width = bitmap.width, height = bitmap.height;
      if (width * height > maxPixels) {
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

  function Engine() {
    this.url = workerUrl();
    this.builder = new Worker1(this.url);
    this.queue = Promise.resolve();
    var builder = this.builder;
    this.ready = builder.ask({ type: 'facts' }).then(function (reply) { return reply.facts; });
  }

  // One build at a time: each waits for the one before.
  Engine.prototype.serial = function (work) {
    var run = this.queue.then(work, work);
    this.queue = run.catch(function () {});
    return run;
  };

  Engine.prototype.build = function (request) {
    var self = this;
    return this.serial(function () { return self.buildNow(request); });
  };

  Engine.prototype.buildNow = async function (request) {
    var facts = await this.ready;
    var sources = request.sources || [];
    var progress = request.onProgress || function () {};
    var total = sources.length + 1;
    var begun = await this.builder.ask({ type: 'begin', script: request.script });
    var result = { ok: false, bytes: null, rootName: '', messages: begun.messages, showMessages: [], slides: [] };
    if (begun.count < 0) {
      result.showMessages = begun.messages.split('\n').filter(Boolean);
      return result;
    }
    for (var k = 0; k < begun.count; ++k) {
      var source = sources[k];
      progress(k, total, 'Picture ' + (k + 1) + ' of ' + begun.count);
      if (!source) {
        await this.builder.ask({ type: 'picture-error', slide: k, why: 'no picture was given for it' });
        continue;
      }
      var picture = null, why = '';
      try {
        picture = await decode(source, facts.maxPicturePixels);
      } catch (error) {
        why = 'the browser cannot open it as a picture';
      }
      if (picture) {
        await this.builder.ask({ type: 'picture', slide: k, width: picture.width, height: picture.height,
                                 format: formatOf(source), rgba: picture.rgba }, picture.rgba ? [picture.rgba] : []);
      } else {
        await this.builder.ask({ type: 'picture-error', slide: k, why: why });
      }
    }
    progress(total - 1, total, 'Choosing the colours and writing the show');
    var built = await this.builder.ask({ type: 'build' });
    progress(total, total, 'Done');
    result.ok = built.ok;
    result.bytes = built.bytes ? new Uint8Array(built.bytes) : null;
    result.rootName = built.rootName;
    result.messages = built.messages;
    result.showMessages = built.messages.split('\n').filter(Boolean);
    for (var s = 0; s < begun.count; ++s) result.slides.push({ messages: [], thumbnail: null });
    return result;
  };

  Engine.prototype.thumbnail = function () { return Promise.reject(new Error('not yet')); };
  Engine.prototype.open = function () { return Promise.reject(new Error('not yet')); };

  window.LanternaStudioEngine = {
    create: function () { return new Engine(); },
  };
})();
