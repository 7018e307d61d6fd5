# The programs the browser tests run (tests/web, tests/studio): node, and
# the engines, each where it is installed; LANTERNA_BROWSER_ENVIRONMENT
# names each to the tests (LANTERNA_CHROMIUM=..., empty where missing), as
# tests/web/engines.js reads them, with puppeteer-core from tests/web's
# node_modules (`npm ci` there).
# SPDX-License-Identifier: GPL-3.0-or-later
find_program(LANTERNA_NODE NAMES node nodejs DOC "node, for the browser tests")
find_program(LANTERNA_CHROMIUM NAMES chromium chromium-browser DOC "chromium, for the browser tests")
find_program(LANTERNA_FIREFOX NAMES firefox-esr firefox DOC "Firefox, for the browser tests")
find_program(LANTERNA_WEBKIT_DRIVER NAMES WebKitWebDriver DOC "WebKit's WebDriver, for the browser tests")
find_program(LANTERNA_XVFB NAMES Xvfb DOC "Xvfb, the display WebKit's browser runs on in the tests")
find_file(LANTERNA_WEBKIT_BROWSER MiniBrowser
          PATHS /usr/lib/x86_64-linux-gnu /usr/lib/aarch64-linux-gnu /usr/lib
          PATH_SUFFIXES webkit2gtk-4.1 webkit2gtk-4.0 webkitgtk-6.0 NO_DEFAULT_PATH
          DOC "WebKitGTK's MiniBrowser, which WebKitWebDriver drives")
set(LANTERNA_BROWSER_ENVIRONMENT "NODE_PATH=${PROJECT_SOURCE_DIR}/tests/web/node_modules")
foreach(program CHROMIUM FIREFOX WEBKIT_DRIVER WEBKIT_BROWSER XVFB)
  set(found "${LANTERNA_${program}}")
  if(NOT found)
    set(found "")
  endif()
  list(APPEND LANTERNA_BROWSER_ENVIRONMENT "LANTERNA_${program}=${found}")
endforeach()
