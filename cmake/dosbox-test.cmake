# DOSBox end-to-end tests of the DOS player, for tests/dos and tests/malformed.
# SPDX-License-Identifier: GPL-3.0-or-later

# lanterna_dosbox_test(NAME name FILES NAME=path... COMMANDS line...
#                      [EXIT n] [SCREEN regex...] [NOT_SCREEN regex...]
#                      [STDOUT regex...] [NOT_STDOUT regex...] [STDOUT_EMPTY]
#                      [SCREEN_FILE file] [MIN_SECONDS n]
#                      [ATTRIBUTES row:regex...] [TIMEOUT n] [MACHINE m])
# runs COMMANDS in DOSBox (headless) in a folder of its own under the calling
# directory's build folder, with FILES copied in, on DOSBox's machine type
# MACHINE (default svga_s3: hercules, cga, ega, vgaonly, ...), through
# tests/dos/dosbox-run.cmake and the SCRDUMP helper of tests/dos.  TIMEOUT
# (default 180 s) bounds the DOSBox run; CTest's own time-out is twice that
# and a minute.
function(lanterna_dosbox_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "STDOUT_EMPTY" "NAME;EXIT;SCREEN_FILE;MIN_SECONDS;TIMEOUT;MACHINE" "FILES;COMMANDS;SCREEN;NOT_SCREEN;STDOUT;NOT_STDOUT;ATTRIBUTES")
  set(args -DDOSBOX=${LANTERNA_DOSBOX}
           -DXVFB_RUN=${LANTERNA_XVFB_RUN}
           -DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/dosbox/${arg_NAME}
           -DSCRDUMP=${PROJECT_BINARY_DIR}/tests/dos/scrdump.exe)
  foreach(list FILES COMMANDS SCREEN NOT_SCREEN STDOUT NOT_STDOUT ATTRIBUTES)
    if(arg_${list})
      string(REPLACE ";" "\\;" joined "${arg_${list}}")
      set(var ${list})
      if(list STREQUAL "SCREEN")
        set(var EXPECT_SCREEN)
      elseif(list STREQUAL "NOT_SCREEN")
        set(var REJECT_SCREEN)
      elseif(list STREQUAL "STDOUT")
        set(var EXPECT_STDOUT)
      elseif(list STREQUAL "NOT_STDOUT")
        set(var REJECT_STDOUT)
      elseif(list STREQUAL "ATTRIBUTES")
        set(var EXPECT_ATTRIBUTES)
      endif()
      list(APPEND args "-D${var}=${joined}")
    endif()
  endforeach()
  if(DEFINED arg_EXIT)
    list(APPEND args -DEXPECT_EXIT=${arg_EXIT})
  endif()
  if(DEFINED arg_MACHINE)
    list(APPEND args -DMACHINE=${arg_MACHINE})
  endif()
  if(DEFINED arg_MIN_SECONDS)
    list(APPEND args -DMIN_SECONDS=${arg_MIN_SECONDS})
  endif()
  if(arg_SCREEN_FILE)
    list(APPEND args -DEXPECT_SCREEN_FILE=${arg_SCREEN_FILE})
  endif()
  if(arg_STDOUT_EMPTY)
    list(APPEND args -DEXPECT_STDOUT_EMPTY=ON)
  endif()
  set(timeout 180)
  if(DEFINED arg_TIMEOUT)
    set(timeout ${arg_TIMEOUT})
  endif()
  list(APPEND args -DTIMEOUT=${timeout})
  add_test(NAME ${arg_NAME} COMMAND ${CMAKE_COMMAND} ${args} -P ${PROJECT_SOURCE_DIR}/tests/dos/dosbox-run.cmake)
  # DOSBox runs in real time; the run's own time-out is the safety net.
  math(EXPR ctest_timeout "${timeout} * 2 + 60")
  set_tests_properties(${arg_NAME} PROPERTIES TIMEOUT ${ctest_timeout} LABELS "dos;dosbox")
endfunction()
