// What the browser's player (web_player.cpp) calls in the page: each import
// hands over to the page's host object, Module.host (web_page.js), which
// keeps the clock, the keys, the canvas and the end of a run.
// lanterna_js_wait is the one import that suspends the program (Asyncify):
// the program's stack is put aside until the host calls wakeUp.
// SPDX-License-Identifier: GPL-3.0-or-later
mergeInto(LibraryManager.library, {
  lanterna_js_wait__deps: ['$Asyncify'],
  lanterna_js_wait: function (deadline) {
    return Asyncify.handleSleep(function (wakeUp) {
      Module['host'].wait(deadline, wakeUp);
    });
  },
  lanterna_js_now: function () {
    return performance.now();
  },
  lanterna_js_next_key: function () {
    return Module['host'].nextKey();
  },
  lanterna_js_stop_requested: function () {
    return Module['host'].stopRequested() ? 1 : 0;
  },
  lanterna_js_was_hidden: function () {
    return Module['host'].wasHidden() ? 1 : 0;
  },
  lanterna_js_picture: function (rgba, width, height, virtualMs, drawn) {
    Module['host'].picture(drawn ? HEAPU8.subarray(rgba, rgba + width * height * 4) : null, width, height, virtualMs);
  },
  lanterna_js_text_line: function (text) {
    Module['host'].textLine(UTF8ToString(text));
  },
  lanterna_js_event: function (name, virtualMs) {
    Module['host'].event(UTF8ToString(name), virtualMs);
  },
  lanterna_js_screen_rows: function (rows) {
    Module['host'].screenRows(UTF8ToString(rows));
  },
  lanterna_js_leave: function (exitCode, halted, reason) {
    Module['host'].leave(exitCode, !!halted, UTF8ToString(reason));
    // Unwinds the program's stack back to the page (the run is over).
    throw Module['host'].endOfRun;
  },
});
