# Builds a real-mode DOS program from the player core and the DOS platform
# layer, and checks it.  Run as a script:
#
#   cmake -DDOS_CXX=g++ -DDOS_OBJCOPY=objcopy -DDOS_NM=nm
#         -DSOURCE_DIR=<repo>/src -DWORK_DIR=<dir> [-DOUTPUT=<file.exe>]
#         [-DPROGRAM_SOURCES=a.cpp,b.cpp] [-DPROGRAM_NAME=<name>]
#         -P dos-player-build.cmake
#
# Without PROGRAM_SOURCES it builds the player: the core (the sources of
# lanterna_core_sources, cmake/lanterna-sources.cmake) and the DOS platform
# (src/platform/dos/*.cpp and *.S).  With PROGRAM_SOURCES those
# files replace the core (a test tool that brings its own PlayerMain).
#
# Steps, each of which ends the script with a message saying what is wrong:
#   1. compile every file with the DOS flags (cmake/dos-flags.cmake);
#   2. collect all objects into one (no garbage collection) and list the
#      symbols nothing defines: floating-point helpers, 64-bit division
#      helpers, C++ runtime support, anything outside the core and the
#      platform interface;
#   3. link with src/platform/dos/player.ld (MZ header, size and segment
#      limits) and convert to the .exe;
#   4. check the RootNameSlot signature (player only) and report the size.
# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/dos-flags.cmake)
include(${CMAKE_CURRENT_LIST_DIR}/lanterna-sources.cmake)

foreach(var DOS_CXX DOS_OBJCOPY DOS_NM SOURCE_DIR WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "dos-player-build: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED PROGRAM_NAME OR PROGRAM_NAME STREQUAL "")
  set(PROGRAM_NAME lanterna-player)
endif()

set(dos_dir ${SOURCE_DIR}/platform/dos)
file(GLOB platform_sources ${dos_dir}/*.cpp ${dos_dir}/*.S)
if(DEFINED PROGRAM_SOURCES AND NOT PROGRAM_SOURCES STREQUAL "")
  string(REPLACE "," ";" program_sources "${PROGRAM_SOURCES}")
  set(is_player FALSE)
else()
  lanterna_core_sources(program_sources ${SOURCE_DIR})
  set(is_player TRUE)
endif()
list(SORT program_sources)
list(SORT platform_sources)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR})

# ---- 1. compile ----------------------------------------------------------------
set(objects)
foreach(source IN LISTS program_sources platform_sources)
  file(RELATIVE_PATH relative ${SOURCE_DIR} ${source})
  set(object ${WORK_DIR}/obj/${relative}.o)
  get_filename_component(object_dir ${object} DIRECTORY)
  file(MAKE_DIRECTORY ${object_dir})
  if(source MATCHES "\\.S$")
    set(flags ${LANTERNA_DOS_ASM_FLAGS})
  else()
    set(flags ${LANTERNA_DOS_CXX_FLAGS})
  endif()
  execute_process(
    COMMAND ${DOS_CXX} ${flags} -I${SOURCE_DIR} -c ${source} -o ${object}
    RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "LANTERNA-DOS: ${relative} does not compile for the DOS target:\n${output}")
  endif()
  if(NOT output STREQUAL "")
    message(STATUS "${relative}:\n${output}")
  endif()
  list(APPEND objects ${object})
endforeach()

# ---- 2. symbols nothing defines -------------------------------------------------
execute_process(
  COMMAND ${DOS_CXX} -m16 -nostdlib -r -o ${WORK_DIR}/all-objects.o ${objects}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "LANTERNA-DOS: the objects cannot be combined:\n${output}")
endif()
execute_process(
  COMMAND ${DOS_NM} -u ${WORK_DIR}/all-objects.o
  RESULT_VARIABLE result OUTPUT_VARIABLE undefined_text ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "LANTERNA-DOS: nm failed:\n${output}")
endif()
string(REGEX MATCHALL "U [^\n]+" undefined_lines "${undefined_text}")
# Every object's undefined symbols, mangled and demangled, line by line in
# the same order: to name the files that use a missing symbol.
execute_process(COMMAND ${DOS_NM} -u -A ${objects} OUTPUT_VARIABLE users_mangled)
execute_process(COMMAND ${DOS_NM} -u -A -C ${objects} OUTPUT_VARIABLE users_demangled)
string(REPLACE "${WORK_DIR}/obj/" "" users_mangled "${users_mangled}")
string(REPLACE "${WORK_DIR}/obj/" "" users_demangled "${users_demangled}")
string(REPLACE ".o:" ":" users_mangled "${users_mangled}")
string(REPLACE ";" "," users_mangled "${users_mangled}")
string(REPLACE ";" "," users_demangled "${users_demangled}")
string(REPLACE "\n" ";" users_mangled "${users_mangled}")
string(REPLACE "\n" ";" users_demangled "${users_demangled}")
set(problems)
foreach(line IN LISTS undefined_lines)
  string(REGEX REPLACE "^U " "" symbol "${line}")
  if(symbol MATCHES "^__lanterna_ld_")
    continue()   # defined by the linker script
  endif()
  if(symbol MATCHES "^__(udiv|div|umod|mod|udivmod|divmod)di[34]$")
    set(kind "64-bit division or remainder helper (libgcc): divide 64-bit values in 32-bit steps")
  elseif(symbol MATCHES "^__(add|sub|mul|div|neg|cmp|eq|ne|lt|le|gt|ge|unord|extend|trunc|pow)[a-z]*[sdxt]f[0-9]?$"
         OR symbol MATCHES "^__(float|fix)")
    set(kind "floating-point helper (libgcc): the DOS player has no floating point")
  elseif(symbol MATCHES "^__(ashl|ashr|lshr|mul|popcount|clz|ctz|ffs|parity|bswap|cmp|ucmp)")
    set(kind "libgcc arithmetic helper: not available, rewrite without it")
  elseif(symbol MATCHES "^(__cxa_|__gxx_|_Unwind_|__dso_handle|_ZTV|_ZTI|_Znw|_Zna|_Zdl|_Zda|atexit)")
    set(kind "C++ runtime support (heap, exceptions, RTTI, static destructors): not available")
  elseif(symbol MATCHES "^__stack_chk")
    set(kind "stack protector support: not available")
  else()
    set(kind "defined neither by the core nor by the DOS platform layer")
  endif()
  set(used_by)
  set(demangled "")
  set(index 0)
  foreach(user IN LISTS users_mangled)
    if(user MATCHES "^([^:]+):.* U (.+)$" AND CMAKE_MATCH_2 STREQUAL symbol)
      list(APPEND used_by ${CMAKE_MATCH_1})
      list(GET users_demangled ${index} demangled_line)
      string(REGEX REPLACE "^[^:]+:.* U " "" demangled "${demangled_line}")
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  string(REPLACE ";" ", " used_by "${used_by}")
  set(name "${symbol}")
  if(NOT demangled STREQUAL "" AND NOT demangled STREQUAL symbol)
    set(name "${symbol} (${demangled})")
  endif()
  list(APPEND problems "  ${name}\n      ${kind}\n      used by ${used_by}")
endforeach()
if(problems)
  string(REPLACE ";" "\n" problem_text "${problems}")
  message(FATAL_ERROR
    "LANTERNA-DOS: undefined symbols; the DOS player cannot be linked:\n"
    "${problem_text}\n")
endif()

# ---- 3. link -----------------------------------------------------------------------
set(elf ${WORK_DIR}/${PROGRAM_NAME}.elf)
set(exe ${WORK_DIR}/${PROGRAM_NAME}.exe)
execute_process(
  COMMAND ${DOS_CXX} ${LANTERNA_DOS_LINK_FLAGS} -Wl,-T,${dos_dir}/player.ld
          -Wl,-Map,${WORK_DIR}/${PROGRAM_NAME}.map -o ${elf} ${objects}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  set(summary "")
  string(REGEX MATCHALL "LANTERNA-DOS: [^\n]+" limits "${output}")
  foreach(limit IN LISTS limits)
    string(APPEND summary "  ${limit}\n")
  endforeach()
  string(REGEX MATCHALL "undefined reference to `[^'\n]+'" references "${output}")
  list(REMOVE_DUPLICATES references)
  foreach(reference IN LISTS references)
    string(APPEND summary "  ${reference}\n")
  endforeach()
  message(FATAL_ERROR "LANTERNA-DOS: the DOS link failed.\n${summary}"
    "Link map: ${WORK_DIR}/${PROGRAM_NAME}.map\nLinker output:\n${output}")
endif()
execute_process(
  COMMAND ${DOS_OBJCOPY} -O binary ${elf} ${exe}
  RESULT_VARIABLE result ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "LANTERNA-DOS: objcopy failed:\n${output}")
endif()

# ---- 4. check and report ----------------------------------------------------------
execute_process(COMMAND ${DOS_NM} ${elf} OUTPUT_VARIABLE symbols)
function(layout_symbol name out)
  if(NOT symbols MATCHES "([0-9a-fA-F]+) [a-zA-Z] __lanterna_ld_${name}\n")
    message(FATAL_ERROR "LANTERNA-DOS: linker symbol __lanterna_ld_${name} missing")
  endif()
  math(EXPR value "0x${CMAKE_MATCH_1}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()
layout_symbol(text_end text_end)
layout_symbol(image_end image_end)
layout_symbol(bss_size bss_size)
layout_symbol(stack_size stack_size)
layout_symbol(stack_top stack_top)
layout_symbol(file_size file_size)

file(SIZE ${exe} exe_size)
if(NOT exe_size EQUAL file_size)
  message(FATAL_ERROR "LANTERNA-DOS: ${PROGRAM_NAME}.exe has ${exe_size} bytes, the MZ header says ${file_size}")
endif()

if(is_player)
  # The authoring tool finds the RootNameSlot by its signature, the length
  # byte 11 and the unconfigured text "ZZZ": it must be in the file once.
  file(READ ${exe} image HEX)
  string(HEX "LANTERNA:ROOT" signature)
  string(REGEX MATCHALL "${signature}0b5a5a5a" slots "${image}")
  list(LENGTH slots slot_count)
  if(NOT slot_count EQUAL 1)
    message(FATAL_ERROR "LANTERNA-DOS: the RootNameSlot (\"LANTERNA:ROOT\", 11, \"ZZZ...\") is in the image ${slot_count} times; it must be there once, as initialised data")
  endif()
endif()

math(EXPR code_bytes "${text_end}")
math(EXPR data_bytes "${image_end} - ${text_end}")
math(EXPR free_bytes "25000 - ${exe_size}")
math(EXPR kib_tenths "(${exe_size} * 10 + 512) / 1024")
math(EXPR kib_whole "${kib_tenths} / 10")
math(EXPR kib_frac "${kib_tenths} % 10")
message(STATUS
  "LANTERNA-DOS: ${PROGRAM_NAME}.exe ${exe_size} bytes (${kib_whole}.${kib_frac} KiB; "
  "25000 allowed, ${free_bytes} free; goal 12288): code ${code_bytes}, "
  "read-only and initialised data ${data_bytes}, BSS ${bss_size}, stack ${stack_size}, "
  "segment used up to ${stack_top} of 65520")

if(DEFINED OUTPUT AND NOT OUTPUT STREQUAL "")
  file(COPY_FILE ${exe} ${OUTPUT})
endif()
