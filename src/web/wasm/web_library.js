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
  // The picture stays where it is in the program's memory (it changes only
  // at the next picture): the page is given its place, and looks at it
  // when it draws.
  lanterna_js_picture: function (pixels, palette, width, height, virtualMs, drawn, changes) {
    Module['host'].picture(drawn ? { pixels: pixels, palette: palette, width: width, height: height } : null,
                           virtualMs, changes);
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
