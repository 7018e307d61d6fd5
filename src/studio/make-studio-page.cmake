# Writes OUTPUT, the studio page: PAGE (studio.html) with the worker's code
# (MODULE, emscripten's lanterna_studio.js, then WORKER, studio_worker.js)
# and the page's script (ENGINE, studio_engine.js, then OUTPUTS,
# studio_outputs.js, before SCRIPT, studio_page.js) put in its two <script>
# elements; the web player's page template (PLAYER_PAGE) is put into the
# outputs' script as a string.  Run with cmake -P.
# SPDX-License-Identifier: GPL-3.0-or-later
file(READ "${PAGE}" page)
file(READ "${MODULE}" module)
file(READ "${WORKER}" worker)
file(READ "${SCRIPT}" script)
file(READ "${ENGINE}" engine)
set(worker "${module}\n${worker}")
if(DEFINED OUTPUTS)
  file(READ "${OUTPUTS}" outputs)
  # The template as a JavaScript string literal, without a '<' (so neither
  # </script nor <!-- is in it): each backslash, quote, line end and '<'
  # escaped.  An empty template (a build without the web player) is "".
  set(player_page "")
  if(EXISTS "${PLAYER_PAGE}")
    file(READ "${PLAYER_PAGE}" player_page)
  endif()
  string(REPLACE "\\" "\\\\" player_page "${player_page}")
  string(REPLACE "'" "\\'" player_page "${player_page}")
  string(REPLACE "\n" "\\n" player_page "${player_page}")
  string(REPLACE "\r" "\\r" player_page "${player_page}")
  string(REPLACE "<" "\\x3c" player_page "${player_page}")
  string(FIND "${outputs}" "'%%LANTERNA_PLAYER_PAGE_TEMPLATE%%'" at)
  if(at EQUAL -1)
    message(FATAL_ERROR "${OUTPUTS} has no '%%LANTERNA_PLAYER_PAGE_TEMPLATE%%' for the player page's template")
  endif()
  string(REPLACE "'%%LANTERNA_PLAYER_PAGE_TEMPLATE%%'" "'${player_page}'" outputs "${outputs}")
  set(script "${outputs}\n${script}")
endif()
set(script "${engine}\n${script}")
foreach(part worker script)
  string(TOLOWER "${${part}}" lower)
  string(FIND "${lower}" "</script" at)
  if(NOT at EQUAL -1)
    message(FATAL_ERROR "the ${part} code holds </script, which would end its element early")
  endif()
endforeach()
string(REPLACE "%%LANTERNA_PLAYER_SCRIPT%%" "${worker}" page "${page}")
string(REPLACE "%%LANTERNA_PAGE_SCRIPT%%" "${script}" page "${page}")
file(WRITE "${OUTPUT}" "${page}")
