// The studio's Web Worker: one instance of the authoring module
// (lanterna_studio.js, put before this script in the worker's code) that
// builds a show from a script and the pictures the page decoded, one at a
// time (docs/studio.md).  Messages in and out:
//   {type: 'begin', script}                      -> {type: 'begun', count, messages}
//   {type: 'picture', slide, width, height, format, rgba}  (rgba an ArrayBuffer, or null
//                                                    for a picture too large to read)
//                                                -> {type: 'fitted', slide}
//   {type: 'picture-error', slide, why}          -> {type: 'fitted', slide}
//   {type: 'build'}                              -> {type: 'built', ok, bytes, rootName, messages}
// and {type: 'failed', message} when the module itself fails.
// SPDX-License-Identifier: GPL-3.0-or-later
/* global LanternaStudio */
(function () {
  'use strict';
  var ready = LanternaStudio();
  var queue = Promise.resolve();

  function messages(studio) {
    return studio.UTF8ToString(studio.ccall('studio_messages', 'number', [], []));
  }

  function handle(studio, message) {
    if (message.type === 'begin') {
      var count = studio.ccall('studio_begin', 'number', ['string'], [message.script]);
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
      var ok = studio.ccall('studio_build', 'number', [], []) === 0;
      var bytes = null;
      if (ok) {
        var at = studio.ccall('studio_output', 'number', [], []);
        var size = studio.ccall('studio_output_size', 'number', [], []);
        bytes = studio.HEAPU8.slice(at, at + size).buffer;
      }
      var reply = {
        type: 'built', ok: ok, bytes: bytes, messages: messages(studio),
        rootName: studio.UTF8ToString(studio.ccall('studio_root_name', 'number', [], [])),
      };
      postMessage(reply, bytes ? [bytes] : []);
    } else if (message.type === 'facts') {
      postMessage({ type: 'facts', facts: JSON.parse(studio.UTF8ToString(studio.ccall('studio_facts', 'number', [], []))) });
    }
  }

  onmessage = function (event) {
    queue = queue.then(function () {
      return ready.then(function (studio) { handle(studio, event.data); });
    }).catch(function (error) {
      postMessage({ type: 'failed', message: String((error && error.message) || error) });
    });
  };
})();
