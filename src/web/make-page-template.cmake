# Writes OUTPUT, the page template the lanterna command carries: PAGE
# (page.html) with the player's script PLAYER (emscripten's lanterna_web.js,
# the WebAssembly inlined) and the page's script SCRIPT (web_page.js) put in
# its two <script> elements.  The placeholders the command fills for a show
# (title, heading, slides, file name, show) stay.  Run with cmake -P.
# SPDX-License-Identifier: GPL-3.0-or-later
file(READ "${PAGE}" page)
file(READ "${PLAYER}" player)
file(READ "${SCRIPT}" script)
foreach(part player script)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${part} holds </script, which would end its element early")
  endif()
  string(FIND "${${part}}" "%%LANTERNA_" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "${part} holds a placeholder of the page (%%LANTERNA_...)")
  endif()
endforeach()
string(REPLACE "%%LANTERNA_PLAYER_SCRIPT%%" "${player}" page "${page}")
string(REPLACE "%%LANTERNA_PAGE_SCRIPT%%" "${script}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
