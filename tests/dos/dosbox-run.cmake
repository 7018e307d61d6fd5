# Runs DOS commands in DOSBox, headless, and checks what they left behind.
#
#   cmake -DDOSBOX=<dosbox> -DWORK_DIR=<dir> -DSCRDUMP=<scrdump.exe>
#         -DFILES=<NAME=host path>;...   files to put on drive C:
#         -DCOMMANDS=<line>;...          batch lines; the last one's exit
#                                        code is the one checked
#         [-DEXPECT_EXIT=<n>]            that exit code
#         [-DEXPECT_SCREEN=<regex>;...]  each must match the text screen
#         [-DREJECT_SCREEN=<regex>;...]  none may match the text screen
#         [-DEXPECT_STDOUT=<regex>;...]  each must match OUT.TXT
#         [-DREJECT_STDOUT=<regex>;...]  none may match OUT.TXT
#         [-DEXPECT_STDOUT_EMPTY=ON]     OUT.TXT must be empty
#         [-DEXPECT_SCREEN_FILE=<file>]  the text screen, row by row (25 lines,
#                                        trailing blanks removed), exactly
#         [-DEXPECT_ATTRIBUTES=<row>:<regex>;...]  the row's attributes (two
#                                        hex digits per cell) begin with a
#                                        match of regex; rows count from 0
#         [-DMIN_SECONDS=<n>]            DOSBox must have run at least this long
#         [-DTIMEOUT=<seconds>]          default 180
#         [-DMACHINE=<type>]             DOSBox's machine, default svga_s3
#         [-DXVFB_RUN=<xvfb-run>]        fallback when SDL's dummy video fails
#         -P dosbox-run.cmake
#
# Drive C: is WORK_DIR/c.  The commands run from C:\RUN.BAT after CLS; the
# exit code goes to RC.TXT through IF ERRORLEVEL; then SCRDUMP writes the
# text screen to SCREEN.TXT.  A command that should capture standard output
# redirects it itself ("PROGRAM > OUT.TXT").  Everything stays in WORK_DIR
# for inspection.  DOSBox runs in real time: TIMEOUT is only a safety net.
# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)

foreach(var DOSBOX WORK_DIR SCRDUMP COMMANDS)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "dosbox-run: ${var} is not set")
  endif()
endforeach()
if(NOT DEFINED TIMEOUT)
  set(TIMEOUT 180)
endif()
if(NOT DEFINED MACHINE)
  set(MACHINE svga_s3)
endif()

set(drive ${WORK_DIR}/c)
file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${drive})
file(COPY_FILE ${SCRDUMP} ${drive}/SCRDUMP.EXE)
foreach(entry IN LISTS FILES)
  if(NOT entry MATCHES "^([^=]+)=(.+)$")
    message(FATAL_ERROR "dosbox-run: FILES entry '${entry}' is not NAME=path")
  endif()
  file(COPY_FILE ${CMAKE_MATCH_2} ${drive}/${CMAKE_MATCH_1})
endforeach()

# The batch file, with DOS line ends.
set(batch "@ECHO OFF\r\nCLS\r\nSET RC=none\r\n")
foreach(line IN LISTS COMMANDS)
  string(APPEND batch "${line}\r\n")
endforeach()
foreach(level RANGE 0 255)
  string(APPEND batch "IF ERRORLEVEL ${level} SET RC=${level}\r\n")
endforeach()
string(APPEND batch "ECHO %RC%> RC.TXT\r\nSCRDUMP > SCREEN.TXT\r\n")
file(WRITE ${drive}/RUN.BAT "${batch}")

file(WRITE ${WORK_DIR}/dosbox.conf
"[sdl]
fullscreen=false
output=surface
autolock=false
waitonerror=false
[dosbox]
machine=${MACHINE}
memsize=16
captures=${WORK_DIR}
[render]
frameskip=0
[cpu]
core=normal
cputype=386
cycles=fixed 20000
[mixer]
nosound=true
[midi]
mpu401=none
mididevice=none
[sblaster]
sbtype=none
[gus]
gus=false
[speaker]
pcspeaker=false
tandy=off
disney=false
[joystick]
joysticktype=none
[serial]
serial1=disabled
serial2=disabled
serial3=disabled
serial4=disabled
[dos]
xms=true
ems=true
umb=true
keyboardlayout=none
[ipx]
ipx=false
[autoexec]
@ECHO OFF
MOUNT C \"${drive}\"
C:
CALL RUN.BAT
EXIT
")

function(run_dosbox wrapper)
  set(ENV{SDL_VIDEODRIVER} dummy)
  set(ENV{SDL_AUDIODRIVER} dummy)
  execute_process(
    COMMAND ${wrapper} ${DOSBOX} -conf ${WORK_DIR}/dosbox.conf -noconsole -exit
    WORKING_DIRECTORY ${WORK_DIR}
    TIMEOUT ${TIMEOUT}
    RESULT_VARIABLE result
    OUTPUT_FILE ${WORK_DIR}/dosbox.log
    ERROR_FILE ${WORK_DIR}/dosbox-errors.log)
  set(dosbox_result "${result}" PARENT_SCOPE)
endfunction()

string(TIMESTAMP started "%s")
run_dosbox("")
if(NOT EXISTS ${drive}/RC.TXT AND DEFINED XVFB_RUN AND NOT XVFB_RUN STREQUAL "")
  message(STATUS "DOSBox did not finish with SDL's dummy video (${dosbox_result}); trying xvfb-run")
  unset(ENV{SDL_VIDEODRIVER})
  run_dosbox("${XVFB_RUN};-a")
endif()
string(TIMESTAMP finished "%s")
math(EXPR seconds "${finished} - ${started}")
message(STATUS "DOSBox ran for about ${seconds} s (result: ${dosbox_result}); files in ${drive}")

if(NOT EXISTS ${drive}/RC.TXT OR NOT EXISTS ${drive}/SCREEN.TXT)
  file(READ ${WORK_DIR}/dosbox.log log)
  file(READ ${WORK_DIR}/dosbox-errors.log errors)
  message(FATAL_ERROR "DOSBox did not run the commands to the end (result: ${dosbox_result}).\n"
    "Output:\n${log}\nErrors:\n${errors}")
endif()

file(READ ${drive}/RC.TXT exit_text)
string(STRIP "${exit_text}" exit_code)
file(READ ${drive}/SCREEN.TXT screen_dump)
string(FIND "${screen_dump}" "-- attributes" split)
string(SUBSTRING "${screen_dump}" 0 ${split} screen)
string(REPLACE "\r" "" screen "${screen}")
string(SUBSTRING "${screen_dump}" ${split} -1 attribute_text)
string(REPLACE "\r" "" attribute_text "${attribute_text}")
string(REPLACE "\n" ";" attribute_rows "${attribute_text}")
list(REMOVE_AT attribute_rows 0)   # the "-- attributes" line
set(stdout "")
if(EXISTS ${drive}/OUT.TXT)
  file(READ ${drive}/OUT.TXT stdout)
  string(REPLACE "\r" "" stdout "${stdout}")
endif()

set(failures "")
if(DEFINED MIN_SECONDS AND seconds LESS MIN_SECONDS)
  string(APPEND failures "DOSBox ran for about ${seconds} s, less than ${MIN_SECONDS} s\n")
endif()
if(DEFINED EXPECT_EXIT AND NOT exit_code STREQUAL EXPECT_EXIT)
  string(APPEND failures "exit code ${exit_code}, expected ${EXPECT_EXIT}\n")
endif()
foreach(pattern IN LISTS EXPECT_SCREEN)
  if(NOT screen MATCHES "${pattern}")
    string(APPEND failures "the screen does not show: ${pattern}\n")
  endif()
endforeach()
foreach(pattern IN LISTS REJECT_SCREEN)
  if(screen MATCHES "${pattern}")
    string(APPEND failures "the screen shows what it should not: ${pattern}\n")
  endif()
endforeach()
foreach(pattern IN LISTS EXPECT_STDOUT)
  if(NOT stdout MATCHES "${pattern}")
    string(APPEND failures "standard output does not hold: ${pattern}\n")
  endif()
endforeach()
foreach(pattern IN LISTS REJECT_STDOUT)
  if(stdout MATCHES "${pattern}")
    string(APPEND failures "standard output holds what it should not: ${pattern}\n")
  endif()
endforeach()
if(DEFINED EXPECT_SCREEN_FILE)
  file(READ ${EXPECT_SCREEN_FILE} expected_screen)
  if(NOT screen STREQUAL expected_screen)
    string(APPEND failures "the screen differs from ${EXPECT_SCREEN_FILE}, which holds:\n${expected_screen}\n")
  endif()
endif()
foreach(entry IN LISTS EXPECT_ATTRIBUTES)
  if(NOT entry MATCHES "^([0-9]+):(.+)$")
    message(FATAL_ERROR "dosbox-run: EXPECT_ATTRIBUTES entry '${entry}' is not row:regex")
  endif()
  set(row ${CMAKE_MATCH_1})
  set(pattern "${CMAKE_MATCH_2}")
  list(GET attribute_rows ${row} row_attributes)
  if(NOT row_attributes MATCHES "^${pattern}")
    string(APPEND failures "attributes of row ${row} do not begin with ${pattern}: ${row_attributes}\n")
  endif()
endforeach()
if(EXPECT_STDOUT_EMPTY AND NOT stdout STREQUAL "")
  string(APPEND failures "standard output is not empty\n")
endif()

if(NOT failures STREQUAL "")
  message(FATAL_ERROR "${failures}Exit code: ${exit_code}\nScreen:\n${screen}\nStandard output:\n${stdout}")
endif()
message(STATUS "exit code ${exit_code}; screen:\n${screen}")
