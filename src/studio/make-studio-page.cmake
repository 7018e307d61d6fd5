# Writes OUTPUT, the studio page: PAGE (studio.html) with the worker's code
# (MODULE, emscripten's lanterna_studio.js, then WORKER, studio_worker.js)
# and the page's script (ENGINE, studio_engine.js, before SCRIPT,
# studio_page.js) put in its two <script> elements.  Run with cmake -P.
# SPDX-License-Identifier: GPL-3.0-or-later
file(READ "${PAGE}" page)
file(READ "${MODULE}" module)
file(READ "${WORKER}" worker)
file(READ "${SCRIPT}" script)
file(READ "${ENGINE}" engine)
set(worker "${module}\n${worker}")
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
