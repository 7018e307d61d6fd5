// The studio's Web Worker: one instance of the authoring module
// (lanterna_studio.js, put before this script in the worker's code).  The
// engine (studio_engine.js) runs several, each fitting pictures, and one of
// them builds the show from the fitted pictures (docs/studio.md).
// Requests are answered in the order they come, one reply each:
//   {type: 'facts'}                              -> {type: 'facts', facts} (facts.workerDecodes: this
//                                                   worker can decode a picture itself)
//   {type: 'fit', script, slide, format, and one of: bytes + mime (a file's, decoded here), rgba + width + height
//    (decoded by the page; rgba null for a picture over the limit), indexed {width, height,
//    indices, palette}, why (the page could not decode it); with bytes, reduce {width, height}
//    (a JPEG's upright size: decoded at a reduced scale where the fit wants no more) and retryHere
//    (a picture this worker cannot decode is handed back, to be decoded by the page)}
//                                                -> {type: 'fitted', slide, fitted, memory (the module's, in
//                                                   bytes)}, {type: 'fitted', slide,
//                                                   retry: true}, or {type: 'fitted', slide: -1, messages}
//                                                   for a script with errors
//   {type: 'groups', script, usable ('1' or '0' a slide), leaveOut}
//                                                -> {type: 'groups', groups: [[slide indexes]] or null}
//   {type: 'palette', script, members: [slide indexes of a group], fitted: [one per member]}
//                                                -> {type: 'palette', run: {json, palette, pixels}}
//   {type: 'build', script, fitted: [one per slide], leaveOut, palettes: [run per group, optional]}
//                                                -> {type: 'built', ok, bytes, rootName, messages, report,
//                                                   count, fitKeys, frames: [ArrayBuffer per built slide]}
//   {type: 'thumbnail', script, ...as for 'fit'} -> as 'built', of the one slide, with fitted (its
//                                                   facts), picture (the fitted picture) and fitKey
//   {type: 'open', bytes, fileName}              -> {type: 'opened', opened} (studio_opened_json's, each
//                                                   slide with its png, indices and palette)
//   {type: 'root-name', text}                   -> {type: 'root-name', made: {name, problem}} (the root
//                                                   name the command makes of text)
//   {type: 'keys', script, leaveOut}             -> {type: 'keys', count, fitKeys, groups (the palette groups
//                                                   when every picture can be used), messages, report}
// A fitted picture is {json (studio_fitted_json's), rgb, indices, palette} (ArrayBuffers or null).
// The first page's requests, one picture at a time, are answered too:
//   {type: 'begin', script} -> {type: 'begun', count, messages}; {type: 'picture', slide, width,
//   height, format, rgba} and {type: 'picture-error', slide, why} -> {type: 'fitted', slide};
//   {type: 'build'} without fitted -> {type: 'built', ok, bytes, rootName, messages}.
// {type: 'failed', message} when the module itself fails.
// SPDX-License-Identifier: GPL-3.0-or-later
/* global LanternaStudio, OffscreenCanvas */
(function () {
  'use strict';
  var ready = LanternaStudio();
  var queue = Promise.resolve();
  var begunWith = null;  // the script the module's studio_begin last took
  var workerDecodes = (function () {
    try {
      return typeof createImageBitmap !== 'undefined' && !!new OffscreenCanvas(1, 1).getContext('2d');
    } catch (error) {
      return false;
    }
  })();

  function text(studio, name) {
    var args = Array.prototype.slice.call(arguments, 2);
    var types = args.map(function () { return 'number'; });
    return studio.UTF8ToString(studio.ccall(name, 'number', types, args));
  }

  function messages(studio) { return text(studio, 'studio_messages'); }

  function begin(studio, script) {
    begunWith = script;
    return studio.ccall('studio_begin', 'number', ['string'], [script]);
  }

  function copyIn(studio, bytes) {
    var pointer = studio._malloc(Math.max(1, bytes.byteLength));
    studio.HEAPU8.set(new Uint8Array(bytes.buffer || bytes, bytes.byteOffset || 0, bytes.byteLength), pointer);
    return pointer;
  }

  function copyOut(studio, pointer, size) {
    return pointer && size ? studio.HEAPU8.slice(pointer, pointer + size).buffer : null;
  }

  // Rows read from a canvas at a time: the pixels go into the module's
  // memory a band at a time, never all twice.
  var BandRows = 256;

  // The reduced size a JPEG of this upright size is decoded at for slide
  // k, as the command decodes one: the least of the scales M/8 (M 1..8)
  // that gives the fit the pixels it wants; null for the full size.
  function reducedSize(studio, slide, full) {
    var at = studio.ccall('studio_least_size', 'number', ['number', 'number', 'number'],
      [slide, full.width, full.height]) >> 2;
    var leastWidth = studio.HEAP32[at], leastHeight = studio.HEAP32[at + 1];
    for (var m = 1; m < 8; ++m) {
      var width = Math.ceil(full.width * m / 8), height = Math.ceil(full.height * m / 8);
      if (width >= leastWidth && height >= leastHeight) return { width: width, height: height, scale: m / 8 };
    }
    return null;
  }

  // The picture's pixels as the browser decodes them, upright, straight
  // into the module's memory; or why it cannot be used.
  function decodeInto(studio, slide, blob, reduce) {
    var options = { imageOrientation: 'from-image', premultiplyAlpha: 'none' };
    var reduced = reduce ? reducedSize(studio, slide, reduce) : null;
    if (reduced) {
      options.resizeWidth = reduced.width;
      options.resizeHeight = reduced.height;
      options.resizeQuality = 'high';
    }
    return bitmapOf(blob, options).then(function (bitmap) {
      var width = bitmap.width, height = bitmap.height;
      if (reduced && (width !== reduced.width || height !== reduced.height)) reduced = null;
      var at = studio.ccall('studio_picture_buffer', 'number', ['number', 'number', 'number'], [slide, width, height]);
      if (!at) {
        bitmap.close();
        // Over the limit (or no room): studio_add_picture says which.
        return { width: width, height: height, inBuffer: false };
      }
      try {
        var canvas = new OffscreenCanvas(width, height);
        var context = canvas.getContext('2d', { willReadFrequently: true });
        context.drawImage(bitmap, 0, 0);
        bitmap.close();
        for (var y = 0; y < height; y += BandRows) {
          var rows = Math.min(BandRows, height - y);
          studio.HEAPU8.set(context.getImageData(0, y, width, rows).data, at + y * width * 4);
        }
        canvas.width = canvas.height = 0;
      } catch (error) {
        bitmap.close();
        return { why: 'the browser cannot open it as a picture', decodeFailed: true };
      }
      return { width: width, height: height, inBuffer: true, reduced: reduced, full: reduce };
    }, function () {
      return { why: 'the browser cannot open it as a picture', decodeFailed: true };
    });
  }

  // createImageBitmap with these options, or, in a browser that knows some
  // of them not (an older one refuses imageOrientation 'from-image', which
  // is then its way anyway), with fewer.
  function bitmapOf(blob, options) {
    return createImageBitmap(blob, options).catch(function (error) {
      if (!(error instanceof TypeError)) throw error;
      return createImageBitmap(blob, { premultiplyAlpha: 'none' });
    });
  }

  // Fits slide k's picture in this module; the fitted picture goes into
  // the module's slide k.
  async function fitHere(studio, message) {
    var k = message.slide;
    var format = message.format || 'picture';
    if (message.indexed) {
      var image = message.indexed;
      var indices = copyIn(studio, image.indices), palette = copyIn(studio, image.palette);
      studio.ccall('studio_add_indexed', 'number', ['number', 'number', 'number', 'number', 'number', 'number'],
        [k, indices, image.width, image.height, palette, Math.floor(image.palette.byteLength / 3)]);
      studio._free(indices);
      studio._free(palette);
      return;
    }
    var picture = null;
    if (message.bytes) {
      picture = await decodeInto(studio, k, new Blob([message.bytes], { type: message.mime || '' }), message.reduce);
    } else if (message.rgba) {
      var at = studio.ccall('studio_picture_buffer', 'number', ['number', 'number', 'number'],
        [k, message.width, message.height]);
      if (at) studio.HEAPU8.set(new Uint8Array(message.rgba), at);
      picture = { width: message.width, height: message.height, inBuffer: at !== 0 };
    } else if (message.width !== undefined && !message.why) {
      picture = { width: message.width, height: message.height, inBuffer: false };
    } else {
      picture = { why: message.why || 'the browser cannot open it as a picture' };
    }
    if (picture.decodeFailed && message.retryHere) {
      // The engine decodes it on the page's thread instead.
      return 'retry';
    } else if (picture.why) {
      studio.ccall('studio_picture_error', 'number', ['number', 'string'], [k, picture.why]);
    } else if (picture.inBuffer && picture.reduced) {
      studio.ccall('studio_fit_scaled_buffer', 'number', ['number', 'string', 'number', 'number', 'number'],
        [k, format, picture.full.width, picture.full.height, picture.reduced.scale]);
    } else if (picture.inBuffer) {
      studio.ccall('studio_fit_buffer', 'number', ['number', 'string'], [k, format]);
    } else {
      studio.ccall('studio_add_picture', 'number', ['number', 'number', 'number', 'number', 'string'],
        [k, 0, picture.width, picture.height, format]);
    }
  }

  function fittedOf(studio, k) {
    var json = text(studio, 'studio_fitted_json', k);
    var facts = JSON.parse(json);
    var fitted = { json: json, rgb: null, indices: null, palette: null };
    fitted.rgb = copyOut(studio, studio.ccall('studio_fitted_rgb', 'number', ['number'], [k]), facts.rgb);
    if (facts.indexed) {
      fitted.indices = copyOut(studio, studio.ccall('studio_fitted_indices', 'number', ['number'], [k]),
        facts.indexed.width * facts.indexed.height);
      fitted.palette = copyOut(studio, studio.ccall('studio_fitted_palette', 'number', ['number'], [k]),
        facts.indexed.entries * 3);
    }
    return fitted;
  }

  function transfers(fitted) {
    return [fitted.rgb, fitted.indices, fitted.palette].filter(Boolean);
  }

  function putFitted(studio, k, fitted) {
    var pointers = [fitted.rgb, fitted.indices, fitted.palette].map(function (bytes) {
      return bytes ? copyIn(studio, new Uint8Array(bytes)) : 0;
    });
    studio.ccall('studio_put_fitted', 'number', ['number', 'string', 'number', 'number', 'number'],
      [k, fitted.json, pointers[0], pointers[1], pointers[2]]);
    pointers.forEach(function (pointer) { if (pointer) studio._free(pointer); });
  }

  function fitKeys(studio, count) {
    var keys = [];
    for (var k = 0; k < count; ++k) keys.push(text(studio, 'studio_slide_fit_key', k));
    return keys;
  }

  // Builds what the module holds; the reply, with its transfers.
  function buildHere(studio, count) {
    var ok = studio.ccall('studio_build', 'number', [], []) === 0;
    var bytes = null;
    if (ok) {
      bytes = copyOut(studio, studio.ccall('studio_output', 'number', [], []),
        studio.ccall('studio_output_size', 'number', [], []));
    }
    var frames = [];
    var built = studio.ccall('studio_built_count', 'number', [], []);
    for (var i = 0; i < built; ++i) {
      frames.push(copyOut(studio, studio.ccall('studio_built_rgba', 'number', ['number'], [i]), 320 * 200 * 4));
    }
    var reply = {
      type: 'built', ok: ok, bytes: bytes, messages: messages(studio), count: count,
      report: JSON.parse(text(studio, 'studio_report')), frames: frames,
      rootName: text(studio, 'studio_root_name'), memory: studio.HEAPU8.length,
    };
    return { reply: reply, transfer: (bytes ? [bytes] : []).concat(frames) };
  }

  function failedScript(studio, count) {
    return {
      type: 'built', ok: false, bytes: null, messages: messages(studio), count: count, fitKeys: [],
      report: JSON.parse(text(studio, 'studio_report')), frames: [], rootName: '',
    };
  }

  async function handle(studio, message) {
    var count, out;
    if (message.type === 'facts') {
      var facts = JSON.parse(text(studio, 'studio_facts'));
      facts.workerDecodes = workerDecodes;
      postMessage({ type: 'facts', facts: facts });
    } else if (message.type === 'fit') {
      count = begunWith === message.script ? studio.ccall('studio_slide_count', 'number', [], [])
                                             : begin(studio, message.script);
      if (count < 0 || message.slide >= count) {
        begunWith = null;
        postMessage({ type: 'fitted', slide: -1, messages: messages(studio) });
        return;
      }
      if (await fitHere(studio, message) === 'retry') {
        postMessage({ type: 'fitted', slide: message.slide, retry: true });
        return;
      }
      var fitted = fittedOf(studio, message.slide);
      postMessage({ type: 'fitted', slide: message.slide, fitted: fitted, memory: studio.HEAPU8.length },
                  transfers(fitted));
    } else if (message.type === 'groups') {
      count = begunWith === message.script ? studio.ccall('studio_slide_count', 'number', [], [])
                                             : begin(studio, message.script);
      studio.ccall('studio_leave_out', null, ['number'], [message.leaveOut ? 1 : 0]);
      var groups = count < 0 ? null : JSON.parse(studio.UTF8ToString(
        studio.ccall('studio_palette_groups', 'number', ['string'], [message.usable])));
      postMessage({ type: 'groups', groups: groups });
    } else if (message.type === 'palette') {
      count = begin(studio, message.script);
      begunWith = null;
      message.members.forEach(function (k, m) { putFitted(studio, k, message.fitted[m]); });
      studio.ccall('studio_choose_palette', 'number', ['string'], [JSON.stringify(message.members)]);
      var runJson = text(studio, 'studio_run_json');
      var run = JSON.parse(runJson);
      var pixels = new Uint8Array(run.frames * 64000);
      for (var m = 0; m < run.frames; ++m) {
        var p = studio.ccall('studio_run_pixels', 'number', ['number'], [m]);
        pixels.set(studio.HEAPU8.subarray(p, p + 64000), m * 64000);
      }
      var chosen = { json: runJson, palette: copyOut(studio, studio.ccall('studio_run_palette', 'number', [], []), 768),
                     pixels: pixels.buffer };
      postMessage({ type: 'palette', run: chosen }, [chosen.palette, chosen.pixels].filter(Boolean));
    } else if (message.type === 'build' && message.fitted) {
      count = begin(studio, message.script);
      begunWith = null;
      if (count < 0) {
        postMessage(failedScript(studio, count));
        return;
      }
      for (var k = 0; k < count; ++k) if (message.fitted[k]) putFitted(studio, k, message.fitted[k]);
      studio.ccall('studio_leave_out', null, ['number'], [message.leaveOut ? 1 : 0]);
      (message.palettes || []).forEach(function (chosen, g) {
        var palette = copyIn(studio, new Uint8Array(chosen.palette || new ArrayBuffer(768)));
        var pixels = copyIn(studio, new Uint8Array(chosen.pixels || new ArrayBuffer(0)));
        studio.ccall('studio_put_palette', 'number', ['number', 'string', 'number', 'number'],
          [g, chosen.json, palette, pixels]);
        studio._free(palette);
        studio._free(pixels);
      });
      out = buildHere(studio, count);
      postMessage(out.reply, out.transfer);
    } else if (message.type === 'thumbnail') {
      count = begin(studio, message.script);
      begunWith = null;
      if (count !== 1) {
        postMessage(failedScript(studio, count));
        return;
      }
      if (await fitHere(studio, message) === 'retry') {
        postMessage({ type: 'built', retry: true });
        return;
      }
      // The fitted picture too, which the engine keeps for a build.
      var picture = fittedOf(studio, 0);
      var key = fitKeys(studio, 1)[0];
      out = buildHere(studio, count);
      out.reply.fitted = JSON.parse(picture.json);
      out.reply.picture = picture;
      out.reply.fitKey = key;
      postMessage(out.reply, out.transfer.concat(transfers(picture)));
    } else if (message.type === 'begin') {
      count = begin(studio, message.script);
      begunWith = null;
      postMessage({ type: 'begun', count: count, messages: messages(studio) });
    } else if (message.type === 'picture') {
      var pointer = 0;
      if (message.rgba) {
        pointer = studio._malloc(message.rgba.byteLength);
        studio.HEAPU8.set(new Uint8Array(message.rgba), pointer);
      }
      studio.ccall('studio_add_picture', 'number', ['number', 'number', 'number', 'number', 'string'],
        [message.slide, pointer, message.width, message.height, message.format]);
      if (pointer) studio._free(pointer);
      postMessage({ type: 'fitted', slide: message.slide });
    } else if (message.type === 'picture-error') {
      studio.ccall('studio_picture_error', 'number', ['number', 'string'], [message.slide, message.why]);
      postMessage({ type: 'fitted', slide: message.slide });
    } else if (message.type === 'build') {
      out = buildHere(studio, studio.ccall('studio_slide_count', 'number', [], []));
      postMessage(out.reply, out.transfer);
    } else if (message.type === 'open') {
      var at = copyIn(studio, message.bytes);
      studio.ccall('studio_open', 'number', ['number', 'number', 'string'],
        [at, message.bytes.byteLength, message.fileName || '']);
      studio._free(at);
      var opened = JSON.parse(text(studio, 'studio_opened_json'));
      var buffers = [];
      opened.slides.forEach(function (slide, i) {
        slide.png = copyOut(studio, studio.ccall('studio_opened_png', 'number', ['number'], [i]), slide.png);
        slide.indices = copyOut(studio, studio.ccall('studio_opened_indices', 'number', ['number'], [i]), 320 * 200);
        slide.palette = copyOut(studio, studio.ccall('studio_opened_palette', 'number', ['number'], [i]), 256 * 3);
        buffers.push(slide.png, slide.indices, slide.palette);
      });
      studio.ccall('studio_open', 'number', ['number', 'number', 'string'], [0, 0, '']);
      postMessage({ type: 'opened', opened: opened }, buffers);
    } else if (message.type === 'root-name') {
      var made = studio.UTF8ToString(studio.ccall('studio_make_root_name', 'number', ['string'], [message.text]));
      postMessage({ type: 'root-name', made: JSON.parse(made) });
    } else if (message.type === 'keys') {
      count = begin(studio, message.script);
      begunWith = message.script;
      studio.ccall('studio_leave_out', null, ['number'], [message.leaveOut ? 1 : 0]);
      var everyOne = new Array(Math.max(count, 0) + 1).join('1');
      postMessage({ type: 'keys', count: count, fitKeys: count > 0 ? fitKeys(studio, count) : [],
                    groups: count > 0 ? JSON.parse(studio.UTF8ToString(studio.ccall('studio_palette_groups', 'number',
                                                                                      ['string'], [everyOne]))) : null,
                    messages: messages(studio), report: JSON.parse(text(studio, 'studio_report')) });
    }
  }

  onmessage = function (event) {
    queue = queue.then(function () {
      return ready.then(function (studio) { return handle(studio, event.data); });
    }).catch(function (error) {
      begunWith = null;
      postMessage({ type: 'failed', message: String((error && error.message) || error) });
    });
  };
})();
