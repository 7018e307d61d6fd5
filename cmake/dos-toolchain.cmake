# Finds the tools of the real-mode DOS build: a GNU C++ compiler that
# understands -m16, objcopy and nm.  Included by src/platform/dos and
# tests/dos; sets LANTERNA_DOS_TOOLS_FOUND and the cache variables
# LANTERNA_DOS_CXX, LANTERNA_DOS_OBJCOPY and LANTERNA_DOS_NM.
# SPDX-License-Identifier: GPL-3.0-or-later

if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  set(lanterna_dos_default_cxx ${CMAKE_CXX_COMPILER})
else()
  find_program(lanterna_dos_default_cxx NAMES g++ NO_CACHE)
endif()
set(LANTERNA_DOS_CXX "${lanterna_dos_default_cxx}" CACHE FILEPATH "GNU C++ compiler for the real-mode DOS player (-m16)")
find_program(LANTERNA_DOS_OBJCOPY NAMES objcopy ${CMAKE_OBJCOPY} DOC "objcopy for the DOS player")
find_program(LANTERNA_DOS_NM NAMES nm ${CMAKE_NM} DOC "nm for the DOS player")

set(LANTERNA_DOS_TOOLS_FOUND FALSE)
if(LANTERNA_DOS_CXX AND LANTERNA_DOS_OBJCOPY AND LANTERNA_DOS_NM)
  set(LANTERNA_DOS_TOOLS_FOUND TRUE)
endif()

set(LANTERNA_DOS_BUILD_SCRIPT ${CMAKE_CURRENT_LIST_DIR}/dos-player-build.cmake)

# The files whose change rebuilds the DOS player: the core and the platform
# interface (cmake/lanterna-sources.cmake), the DOS layer, and the DOS build's
# own scripts.
include(${CMAKE_CURRENT_LIST_DIR}/lanterna-sources.cmake)
function(lanterna_dos_player_inputs out source_dir)
  lanterna_core_sources(sources ${source_dir})
  lanterna_core_sources(headers ${source_dir} HEADERS)
  file(GLOB dos_layer CONFIGURE_DEPENDS
    ${source_dir}/platform/dos/*.cpp ${source_dir}/platform/dos/*.h
    ${source_dir}/platform/dos/*.S ${source_dir}/platform/dos/*.ld)
  set(${out} ${sources} ${headers} ${dos_layer}
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dos-flags.cmake
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/dos-player-build.cmake
      ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/lanterna-sources.cmake
      PARENT_SCOPE)
endfunction()
