// The studio's engine (docs/studio.md): the authoring module of `lanterna
// build` in Web Workers, behind one small API the page calls,
// window.LanternaStudioEngine:
//
//   var engine = LanternaStudioEngine.create([{workers: N}]);   // default: one per processor, at most 4
//   engine.ready     Promise -> the module's facts (studio_facts(): effects, fits, defaults, slideKeys,
//                    maxSlides, maxPicturePixels, ...; and workers, workerDecodes)
//   engine.build({script, sources, onProgress(done, total, text), leaveOut (default true)})
//                    Promise -> {ok, bytes, rootName, messages (all, one a line, as the command prints them),
//                                showMessages: [not about one slide], timings: {fit, palettes, write} (ms),
//                                slides: [{messages, errors, leftOut, thumbnail: {width, height, rgba} | null}]}
//   engine.thumbnail(source, settings)   settings: slide keys ({fit, background, dither, ...})
//                    Promise -> {ok, width, height, rgba | null, pictureWidth, pictureHeight, messages}
//   engine.open(bytes, fileName)
//                    Promise -> {ok, messages, notes, rootName, script, slides: [{fileName, png, source}]}
//   engine.rootName(text)
//                    Promise -> {name, problem}: the root name the command makes of text (a
//                               folder's or a file's name), or why none can be made
//   engine.close()   ends the workers
//
// A source is a File or Blob (decoded by the browser: createImageBitmap,
// upright by its Exif orientation, then a canvas's pixels), or an imported
// slide {indexed: {width, height, indices, palette}}.  Slide k of the
// script is sources[k].  A slide whose picture cannot be used is left out,
// its message beside it, and the show made of the others (leaveOut false:
// no show, as the command).  The workers' code is the page's inert
// <script type="text/plain" id="lanterna-studio-worker">, started from a
// Blob (a page from a file gets no modules and no shared memory).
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
  // A new worker in place of this one, whose module's memory (which never
  // shrinks) grew large for a large picture; only between requests.
  Worker1.prototype.renew = function () {
    if (this.waiting.length) return;
    this.worker.terminate();
    this.start();
  };
  Worker1.prototype.ask = function (message, transfer) {
    var self = this;
    return new Promise(function (resolve, reject) {
      self.waiting.push({ resolve: resolve, reject: reject });
      self.worker.postMessage(message, transfer || []);
    });
  };

  // Why the browser could not open a picture: for the kinds only some
  // browsers decode, which browser does and what else to do.
  function cannotOpen(blob) {
    var name = String((blob && blob.name) || '').toLowerCase();
    var type = String((blob && blob.type) || '').toLowerCase();
    var kind = /^image\/hei[cf]/.test(type) || /\.hei[cf]$/.test(name) ? 'HEIC'
      : /^image\/tiff/.test(type) || /\.tiff?$/.test(name) ? 'TIFF'
      : /^image\/avif/.test(type) || /\.avif$/.test(name) ? 'AVIF' : '';
    if (!kind) return 'the browser cannot open it as a picture';
    if (kind === 'AVIF') return 'the browser could not open this AVIF picture: save it as JPEG or PNG first';
    return 'the browser could not open this ' + kind + ' picture (of the browsers, only Safari reads ' + kind +
      '): save it as JPEG or PNG first, or open the studio in Safari';
  }

  // The picture's pixels as the browser decodes them on this thread,
  // upright, for a worker that cannot decode: {width, height, rgba} (rgba
  // null for one over the pixel limit), or {why}.
  function decodeHere(blob, maxPixels) {
    var options = { imageOrientation: 'from-image', premultiplyAlpha: 'none' };
    return createImageBitmap(blob, options).catch(function (error) {
      // An older browser refuses 'from-image', which is its way anyway.
      if (!(error instanceof TypeError)) throw error;
      return createImageBitmap(blob, { premultiplyAlpha: 'none' });
    }).then(function (bitmap) {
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
    }, function () {
      return { why: cannotOpen(blob) };
    });
  }

  // A picture's size from its file's header (PNG, JPEG, GIF, BMP, WebP), or
  // null: a picture over the pixel limit is refused before any memory is
  // taken for its pixels, as the command refuses one.
  function headerSize(bytes) {
    var b = new Uint8Array(bytes);
    function be16(i) { return (b[i] << 8) | b[i + 1]; }
    function le16(i) { return b[i] | (b[i + 1] << 8); }
    function be32(i) { return ((b[i] << 24) >>> 0) + ((b[i + 1] << 16) | (b[i + 2] << 8) | b[i + 3]); }
    function le32(i) { return (b[i] | (b[i + 1] << 8) | (b[i + 2] << 16) | (b[i + 3] << 24)); }
    function ascii(i, n) { return String.fromCharCode.apply(null, b.subarray(i, i + n)); }
    if (b.length >= 24 && b[0] === 0x89 && ascii(1, 3) === 'PNG') return { width: be32(16), height: be32(20) };
    if (b.length >= 10 && ascii(0, 4) === 'GIF8') return { width: le16(6), height: le16(8) };
    if (b.length >= 26 && ascii(0, 2) === 'BM') return { width: Math.abs(le32(18)), height: Math.abs(le32(22)) };
    if (b.length >= 30 && ascii(0, 4) === 'RIFF' && ascii(8, 4) === 'WEBP') {
      var chunk = ascii(12, 4);
      if (chunk === 'VP8X') {
        return { width: 1 + (b[24] | (b[25] << 8) | (b[26] << 16)),
                 height: 1 + (b[27] | (b[28] << 8) | (b[29] << 16)) };
      }
      if (chunk === 'VP8 ') return { width: le16(26) & 0x3fff, height: le16(28) & 0x3fff };
      if (chunk === 'VP8L') {
        return { width: 1 + (b[21] | ((b[22] & 0x3f) << 8)),
                 height: 1 + ((b[22] >> 6) | (b[23] << 2) | ((b[24] & 0xf) << 10)) };
      }
      return null;
    }
    if (b.length >= 4 && b[0] === 0xff && b[1] === 0xd8) {
      var orientation = 1;
      for (var i = 2; i + 9 < b.length;) {
        if (b[i] !== 0xff) return null;
        var marker = b[i + 1];
        if (marker === 0xff) { ++i; continue; }
        if (marker >= 0xc0 && marker <= 0xcf && marker !== 0xc4 && marker !== 0xc8 && marker !== 0xcc) {
          // Orientations 5 to 8 turn the picture a quarter: its upright
          // size is the other way round.
          var across = be16(i + 7), down = be16(i + 5), turned = orientation >= 5 && orientation <= 8;
          return { width: turned ? down : across, height: turned ? across : down, jpeg: true };
        }
        if (marker === 0xe1 && ascii(i + 4, 6) === 'Exif\0\0') orientation = exifOrientation(b, i + 10) || orientation;
        if (marker === 0xd8 || (marker >= 0xd0 && marker <= 0xd7) || marker === 0x01) { i += 2; continue; }
        i += 2 + be16(i + 2);
      }
    }
    return null;
  }
  var HeaderBytes = 256 * 1024;

  // The Orientation tag (1 to 8) of the Exif data (a TIFF structure) at
  // bytes[at...], or 0.
  function exifOrientation(b, at) {
    if (at + 8 > b.length) return 0;
    var little = b[at] === 0x49;
    function u16(i) { return little ? b[at + i] | (b[at + i + 1] << 8) : (b[at + i] << 8) | b[at + i + 1]; }
    function u32(i) { return little ? (u16(i) + u16(i + 2) * 65536) : (u16(i) * 65536 + u16(i + 2)); }
    var ifd = u32(4);
    if (at + ifd + 2 > b.length) return 0;
    var entries = u16(ifd);
    for (var e = 0; e < entries; ++e) {
      var entry = ifd + 2 + e * 12;
      if (at + entry + 12 > b.length) return 0;
      if (u16(entry) === 0x0112) return u16(entry + 8);
    }
    return 0;
  }

  // How many workers: one per processor, at most MaxWorkers, since each
  // holds a module whose memory grows to the largest picture it fitted
  // (about 150 MB for a 12-megapixel photo) and never shrinks.
  var MaxWorkers = 4;
  // A worker whose module's memory grew past this (a picture of some 40
  // megapixels at full size) is replaced by a new one once it is done.
  var RenewedAbove = 256 * 1024 * 1024;
  function workerCount() {
    var processors = (typeof navigator !== 'undefined' && navigator.hardwareConcurrency) || 2;
    return Math.max(1, Math.min(MaxWorkers, processors));
  }

  function Engine(options) {
    options = options || {};
    this.url = workerUrl();
    var count = options.workers || workerCount();
    this.workers = [];
    for (var w = 0; w < count; ++w) this.workers.push(new Worker1(this.url));
    this.builder = this.workers[0];
    this.idle = this.workers.slice();
    this.waitingForWorker = [];
    this.queue = Promise.resolve();
    // Pictures fitted once, kept while what their fit depends on is the
    // same: source -> {fit key -> fitted picture}.
    this.fittedCache = new WeakMap();
    var builder = this.builder;
    this.ready = builder.ask({ type: 'facts' }).then(function (reply) {
      reply.facts.workers = count;
      return reply.facts;
    });
  }

  // A worker of the pool for one piece of work, then back to the pool.
  // Urgent work goes before the work already waiting.
  Engine.prototype.withWorker = function (work, urgent) {
    var self = this;
    var got = this.idle.length ? Promise.resolve(this.idle.shift()) : new Promise(function (resolve) {
      if (urgent) self.waitingForWorker.unshift(resolve);
      else self.waitingForWorker.push(resolve);
    });
    return got.then(function (worker) {
      function release() {
        var next = self.waitingForWorker.shift();
        if (next) next(worker);
        else self.idle.push(worker);
      }
      return Promise.resolve().then(function () { return work(worker); }).then(function (value) {
        release();
        return value;
      }, function (error) {
        release();
        throw error;
      });
    });
  };

  // One build (or thumbnail, or opening) at a time: each waits for the one
  // before.
  Engine.prototype.serial = function (work) {
    var run = this.queue.then(work, work);
    this.queue = run.catch(function () {});
    return run;
  };

  function transfersOf(message) { return [message.rgba, message.bytes].filter(Boolean); }

  function isIndexed(source) { return source && source.indexed && source.indexed.indices; }

  // The request that fits slide k of script from source in some worker.
  Engine.prototype.fitRequest = async function (type, script, k, source, facts, here) {
    var message = { type: type, script: script, slide: k, format: formatOf(source) };
    if (!source) {
      message.why = 'no picture was given for it';
    } else if (isIndexed(source)) {
      message.indexed = source.indexed;
      message.format = 'PNG';
    } else if (typeof Blob !== 'undefined' && source instanceof Blob) {
      var size = headerSize(await source.slice(0, HeaderBytes).arrayBuffer());
      if (size && size.width * size.height > facts.maxPicturePixels) {
        message.width = size.width;
        message.height = size.height;
      } else if (facts.workerDecodes && !here) {
        // The file's bytes, not the Blob: WebKit's workers cannot read a
        // Blob of a page opened from a file.
        message.bytes = await source.arrayBuffer();
        message.mime = source.type || '';
        message.retryHere = true;
        // A JPEG is decoded at a reduced size where the fit needs no more,
        // as the command decodes one (at the least scale of eighths).
        if (size && size.jpeg) message.reduce = { width: size.width, height: size.height };
      } else {
        var picture = await decodeHere(source, facts.maxPicturePixels);
        if (picture.why) {
          message.why = picture.why;
        } else {
          message.width = picture.width;
          message.height = picture.height;
          message.rgba = picture.rgba;
        }
      }
    } else {
      message.why = 'it is no picture the studio knows (a File, a Blob or an imported slide)';
    }
    return message;
  };

  Engine.prototype.fit = function (script, k, source, facts) {
    var self = this;
    return this.withWorker(async function (worker) {
      var message = await self.fitRequest('fit', script, k, source, facts);
      var reply = await worker.ask(message, transfersOf(message));
      if (reply.retry) {
        // A picture the worker could not decode: the page's thread may.
        message = await self.fitRequest('fit', script, k, source, facts, true);
        reply = await worker.ask(message, transfersOf(message));
      }
      if (reply.slide < 0) throw new Error(reply.messages || 'the script has errors');
      if (reply.memory > RenewedAbove) worker.renew();
      return reply.fitted;
    });
  };

  // Keeps a copy of the picture fitted from source for a later build (a
  // picture that could not be read is read again next time).
  Engine.prototype.keepFitted = function (source, key, picture) {
    if (!source || typeof source !== 'object' || !key || JSON.parse(picture.json).error) return;
    var entry = this.fittedCache.get(source) || {};
    entry[key] = copyFitted(picture);
    this.fittedCache.set(source, entry);
  };

  // A fitted picture's buffers are handed on (transferred) to the builder:
  // the cache keeps copies.
  function copyFitted(fitted) {
    function copy(buffer) { return buffer ? buffer.slice(0) : null; }
    return { json: fitted.json, rgb: copy(fitted.rgb), indices: copy(fitted.indices), palette: copy(fitted.palette) };
  }

  function slideText(message) {
    // Beside its slide, "slide 3: " says nothing more, nor where the
    // module's script would find the picture ("(/studio/NAME)").
    return message.replace(/^slide \d+(?: \([^)]*\))?: /, '').replace(/ \(\/studio\/[^)]*\)/, '');
  }

  // The build's reply as the page takes it.
  function result(built, count) {
    var report = built.report || { messages: [], built: [] };
    var out = {
      ok: built.ok, bytes: built.bytes ? new Uint8Array(built.bytes) : null, rootName: built.rootName || '',
      messages: built.messages || '', showMessages: [], slides: [],
    };
    for (var k = 0; k < Math.max(count, 0); ++k) {
      out.slides.push({ messages: [], errors: false, leftOut: false, thumbnail: null });
    }
    report.messages.forEach(function (m) {
      var slide = out.slides[m.slide];
      if (slide) {
        slide.messages.push(slideText(m.message));
        if (m.error) slide.errors = true;
      } else {
        out.showMessages.push(m.text);
      }
    });
    if (built.ok) {
      out.slides.forEach(function (slide) { slide.leftOut = true; });
      report.built.forEach(function (k, i) {
        out.slides[k].leftOut = false;
        out.slides[k].thumbnail = { width: 320, height: 200, rgba: new Uint8ClampedArray(built.frames[i]) };
      });
    }
    return out;
  }

  Engine.prototype.build = function (request) {
    var self = this;
    return this.serial(function () { return self.buildNow(request); });
  };

  Engine.prototype.buildNow = async function (request) {
    var self = this;
    var facts = await this.ready;
    var script = request.script;
    var sources = request.sources || [];
    var progress = request.onProgress || function () {};
    var keys = await this.withWorker(function (worker) {
      return worker.ask({ type: 'keys', script: script, leaveOut: request.leaveOut !== false });
    });
    // A script with errors: its messages beside the slides (one for each
    // source) they concern.
    if (keys.count < 0) return result({ ok: false, messages: keys.messages, report: keys.report }, sources.length);
    var count = keys.count;
    var leaveOut = request.leaveOut !== false;
    // Progress: each picture read and fitted, each slide's colours chosen,
    // then the show written.
    var total = 2 * count + 1, done = 0;
    function report(text) { progress(Math.min(done, total - 1), total, text); }
    report('Reading the pictures');
    var started = performance.now(), timings = {};
    var fitted = new Array(count);

    // The palettes, one group each, chosen in the workers side by side
    // (before the pictures still to be fitted: a group's as soon as its
    // pictures are); the show written in one of them.  The groups are
    // planned for every picture usable, and made again of those that are
    // where one is not.
    var share = this.workers.length > 1 && keys.groups;
    var chosen = new Map();
    function choose(members) {
      var key = members.join(' ');
      if (!chosen.has(key)) {
        chosen.set(key, self.withWorker(function (worker) {
          return worker.ask({ type: 'palette', script: script, members: members,
                              fitted: members.map(function (k) { return fitted[k]; }) });
        }, true).then(function (reply) {
          done += members.length;
          report('Choosing the colours');
          return reply.run;
        }));
      }
      return chosen.get(key);
    }
    var planned = share ? keys.groups : [];
    var groupOf = [], waitingFor = planned.map(function (members) { return members.length; });
    planned.forEach(function (members, g) { members.forEach(function (k) { groupOf[k] = g; }); });
    function usable(k) { return fitted[k] && !JSON.parse(fitted[k].json).error; }
    function fittedNow(k, picture) {
      fitted[k] = picture;
      ++done;
      report('Picture ' + (k + 1) + ' of ' + count);
      var g = groupOf[k];
      if (g !== undefined && --waitingFor[g] === 0 && planned[g].every(usable)) choose(planned[g]);
    }
    await Promise.all(keys.fitKeys.map(function (key, k) {
      var source = sources[k];
      var cached = source && typeof source === 'object' && self.fittedCache.get(source);
      if (cached && cached[key]) {
        fittedNow(k, copyFitted(cached[key]));
        return null;
      }
      return self.fit(script, k, source, facts).then(function (picture) {
        self.keepFitted(source, key, picture);
        fittedNow(k, picture);
      });
    }));
    timings.fit = performance.now() - started;
    var palettes = [];
    if (share) {
      var groups = planned;
      if (!fitted.every(function (f, k) { return usable(k); })) {
        var mask = fitted.map(function (f, k) { return usable(k) ? '1' : '0'; }).join('');
        groups = (await this.withWorker(function (worker) {
          return worker.ask({ type: 'groups', script: script, usable: mask, leaveOut: leaveOut });
        })).groups || [];
      }
      report('Choosing the colours');
      palettes = await Promise.all(groups.map(choose));
      // A planned group no longer wanted may still be on its way: the
      // pictures it was sent go to the writing worker after it.
      await Promise.all(Array.from(chosen.values()).map(function (p) { return p.catch(function () {}); }));
    }
    timings.palettes = performance.now() - started - timings.fit;
    progress(total - 1, total, 'Writing the show');
    var transfer = [];
    fitted.forEach(function (f) { [f.rgb, f.indices, f.palette].forEach(function (b) { if (b) transfer.push(b); }); });
    palettes.forEach(function (p) { [p.palette, p.pixels].forEach(function (b) { if (b) transfer.push(b); }); });
    var built = await this.withWorker(function (worker) {
      return worker.ask({ type: 'build', script: script, fitted: fitted, leaveOut: leaveOut, palettes: palettes },
                        transfer);
    });
    progress(total, total, built.ok ? 'The show is made' : 'The show could not be made');
    timings.write = performance.now() - started - timings.fit - timings.palettes;
    var out = result(built, count);
    out.timings = timings;
    return out;
  };

  // A TOML value of a slide setting: text, a number, true/false, or a list.
  function tomlValue(value) {
    if (typeof value === 'string') return JSON.stringify(value.normalize('NFC')).replace(/\x7f/g, '\\u007F');
    if (typeof value === 'number' || typeof value === 'boolean') return String(value);
    if (Array.isArray(value)) return '[' + value.map(tomlValue).join(', ') + ']';
    throw new Error('a slide setting must be text, a number, true or false, or a list: ' + String(value));
  }

  // One slide's script: its settings (script keys: fit, background,
  // dither, ...) and its picture.
  function thumbnailScript(settings, source) {
    // The picture by its file's name in the messages, unless that holds
    // what a script takes for a pattern.
    var name = source && typeof source.name === 'string' && source.name && !/[*?[\]{}\\/]/.test(source.name)
      ? source.name : 'picture';
    var lines = ['[[slide]]', 'image = ' + tomlValue(name)];
    Object.keys(settings || {}).forEach(function (key) {
      if (key === 'image') return;
      var value = settings[key];
      if (value === undefined || value === null) return;
      lines.push(key + ' = ' + tomlValue(value));
    });
    return lines.join('\n') + '\n';
  }

  Engine.prototype.thumbnail = function (source, settings) {
    var self = this;
    return this.ready.then(function (facts) {
      var script = thumbnailScript(settings, source);
      return self.withWorker(async function (worker) {
        var message = await self.fitRequest('thumbnail', script, 0, source, facts);
        var built = await worker.ask(message, transfersOf(message));
        if (built.retry) {
          // A picture the worker could not decode: the page's thread may.
          message = await self.fitRequest('thumbnail', script, 0, source, facts, true);
          built = await worker.ask(message, transfersOf(message));
        }
        if (built.picture) self.keepFitted(source, built.fitKey, built.picture);
        if (built.memory > RenewedAbove) worker.renew();
        var out = result(built, built.count);
        // The one-slide show's own messages but the one about the player
        // it carries, which is no message of the picture's.
        var messages = out.showMessages.filter(function (m) { return m.indexOf(facts.playerWarning) < 0; })
          .concat(out.slides.length ? out.slides[0].messages : []);
        var fitted = built.fitted || {};
        return {
          ok: built.ok, width: 320, height: 200,
          rgba: built.ok && built.frames.length ? new Uint8ClampedArray(built.frames[0]) : null,
          pictureWidth: fitted.width || 0, pictureHeight: fitted.height || 0, messages: messages,
        };
      });
    });
  };

  // ---- palette PNGs --------------------------------------------------------
  var crcTable = null;
  function crc32(bytes, crc) {
    if (!crcTable) {
      crcTable = new Uint32Array(256);
      for (var n = 0; n < 256; ++n) {
        var c = n;
        for (var k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
        crcTable[n] = c >>> 0;
      }
    }
    crc = ~(crc || 0);
    for (var i = 0; i < bytes.length; ++i) crc = crcTable[(crc ^ bytes[i]) & 0xff] ^ (crc >>> 8);
    return ~crc >>> 0;
  }

  function pngChunk(type, data) {
    var out = new Uint8Array(12 + data.length);
    var view = new DataView(out.buffer);
    view.setUint32(0, data.length);
    for (var i = 0; i < 4; ++i) out[4 + i] = type.charCodeAt(i);
    out.set(data, 8);
    view.setUint32(8 + data.length, crc32(out.subarray(4, 8 + data.length)));
    return out;
  }

  // A palette PNG (bit depth 8) of these indices and palette (R, G, B
  // triples), its rows compressed by the browser (CompressionStream's
  // zlib stream); the module's own (stored blocks) where the browser has
  // no CompressionStream.
  async function palettePng(width, height, indices, palette, stored) {
    if (typeof CompressionStream === 'undefined') return new Uint8Array(stored);
    var rows = new Uint8Array((width + 1) * height);
    for (var y = 0; y < height; ++y) rows.set(indices.subarray(y * width, (y + 1) * width), y * (width + 1) + 1);
    var stream = new Blob([rows]).stream().pipeThrough(new CompressionStream('deflate'));
    var compressed = new Uint8Array(await new Response(stream).arrayBuffer());
    var header = new Uint8Array(13);
    var view = new DataView(header.buffer);
    view.setUint32(0, width);
    view.setUint32(4, height);
    header[8] = 8;  // bits a pixel
    header[9] = 3;  // colour type: palette
    var parts = [new Uint8Array([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]), pngChunk('IHDR', header),
                 pngChunk('PLTE', palette), pngChunk('IDAT', compressed), pngChunk('IEND', new Uint8Array(0))];
    return new Uint8Array(await new Blob(parts).arrayBuffer());
  }

  // A show file opened for editing, as `lanterna init --from` opens it:
  // {ok, messages (one a line), notes: [what the rebuilt show cannot keep],
  //  rootName, script (show.toml's text), slides: [{fileName, png, source}]}
  // where each source is the slide as an imported slide, so that building
  // the script with them gives back the show.
  // The root name the command makes of text, by the module's own rule
  // (Cyrillic, Greek and the rest spelt in Latin as the command spells
  // them); a worker that is free answers.
  Engine.prototype.rootName = function (text) {
    var self = this;
    return this.ready.then(function () {
      return self.withWorker(function (worker) {
        return worker.ask({ type: 'root-name', text: String(text).normalize('NFC') });
      }, true);
    }).then(function (reply) { return reply.made; });
  };

  Engine.prototype.open = function (bytes, fileName) {
    var self = this;
    return this.ready.then(function () {
      return self.withWorker(function (worker) {
        var copy = new Uint8Array(bytes).slice();
        return worker.ask({ type: 'open', bytes: copy, fileName: fileName || 'SHOW.EXE' }, [copy.buffer]);
      });
    }).then(async function (reply) {
      var opened = reply.opened;
      var out = {
        ok: opened.ok, messages: opened.messages.join('\n') + (opened.messages.length ? '\n' : ''),
        notes: opened.messages.filter(function (m) { return /^note: /.test(m); }).map(function (m) {
          return m.slice(6);
        }),
        rootName: opened.rootName || '', script: opened.ok ? opened.script : '', slides: [],
      };
      for (var i = 0; i < opened.slides.length; ++i) {
        var slide = opened.slides[i];
        var indices = new Uint8Array(slide.indices), palette = new Uint8Array(slide.palette);
        out.slides.push({
          fileName: slide.fileName,
          png: await palettePng(320, 200, indices, palette, slide.png),
          source: { indexed: { width: 320, height: 200, indices: indices, palette: palette } },
        });
      }
      return out;
    });
  };

  // Ends the workers.
  Engine.prototype.close = function () {
    this.workers.forEach(function (worker) { worker.worker.terminate(); });
  };

  window.LanternaStudioEngine = {
    create: function (options) { return new Engine(options); },
  };
})();
