# Writes OUTPUT, the manual page of the lanterna command, with help2man: the
# command's --help and --version make the page, and a section COMMANDS holds
# each subcommand's --help.  Run as a script after each link of the command:
#
#   cmake -DLANTERNA=<lanterna> -DHELP2MAN=<help2man> -DOUTPUT=<lanterna.1>
#         -DWORK_DIR=<dir> -P lanterna-man.cmake
# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)

foreach(var LANTERNA HELP2MAN OUTPUT WORK_DIR)
  if(NOT DEFINED ${var} OR "${${var}}" STREQUAL "")
    message(FATAL_ERROR "lanterna-man: ${var} is not set")
  endif()
endforeach()

# The command runs by its name, found on PATH, so that its usage lines say
# "lanterna" and not the build folder.
get_filename_component(command_dir "${LANTERNA}" DIRECTORY)
get_filename_component(command "${LANTERNA}" NAME)
set(ENV{PATH} "${command_dir}:$ENV{PATH}")
set(ENV{COLUMNS} 80)

function(run_help out)
  execute_process(COMMAND ${command} ${ARGN} --help
                  RESULT_VARIABLE result OUTPUT_VARIABLE text ERROR_VARIABLE error)
  if(NOT result EQUAL 0)
    message(FATAL_ERROR "lanterna-man: `${command} ${ARGN} --help` failed (${result}):\n${error}")
  endif()
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Help text as man(7) text: "  TAG   description" lines become tagged
# paragraphs (continuation lines join the description), "Heading:" lines
# bold, everything else filled paragraphs.
function(help_to_roff text out)
  string(REPLACE "\\" "\\e" text "${text}")
  # Keep list separators and brackets out of CMake's list splitting.
  string(REPLACE ";" "@semicolon@" text "${text}")
  string(REPLACE "[" "@open@" text "${text}")
  string(REPLACE "]" "@close@" text "${text}")
  string(REPLACE "\n" ";" lines "${text}")
  set(roff "")
  set(paragraph TRUE)   # a blank line or a heading ends the text before it
  foreach(line IN LISTS lines)
    if(line MATCHES "^[.']")
      set(line "\\&${line}")
    endif()
    if(line STREQUAL "")
      set(paragraph TRUE)
    elseif(line MATCHES "^([A-Z][A-Za-z ]*):$")
      string(APPEND roff ".PP\n\\fB${CMAKE_MATCH_1}:\\fR\n")
      set(paragraph FALSE)
    elseif(line MATCHES "^Usage: (.*)$")
      string(APPEND roff ".PP\n\\fBUsage:\\fR ${CMAKE_MATCH_1}\n")
      set(paragraph TRUE)
    elseif(line MATCHES "^  ([^ ]+( [^ ]+)*)( ( +)(.*))?$")
      set(tag "${CMAKE_MATCH_1}")
      set(description "${CMAKE_MATCH_5}")
      string(REPLACE "," ", " tag "${tag}")
      string(REPLACE "-" "\\-" tag "${tag}")
      string(APPEND roff ".TP\n\\fB${tag}\\fR\n")
      if(NOT description STREQUAL "")
        string(APPEND roff "${description}\n")
      endif()
      set(paragraph FALSE)
    elseif(line MATCHES "^ +(.*)$")
      string(APPEND roff "${CMAKE_MATCH_1}\n")
    else()
      if(paragraph)
        string(APPEND roff ".PP\n")
        set(paragraph FALSE)
      endif()
      string(APPEND roff "${line}\n")
    endif()
  endforeach()
  string(REPLACE "@semicolon@" ";" roff "${roff}")
  string(REPLACE "@open@" "[" roff "${roff}")
  string(REPLACE "@close@" "]" roff "${roff}")
  set(${out} "${roff}" PARENT_SCOPE)
endfunction()

# The subcommands, as the command lists them.
run_help(main_help)
if(NOT main_help MATCHES "\nSubcommands:\n(.*)")
  message(FATAL_ERROR "lanterna-man: no list of subcommands in `${command} --help`:\n${main_help}")
endif()
string(REGEX MATCHALL "(^|\n)  [a-z][a-z0-9-]*" entries "${CMAKE_MATCH_1}")
set(subcommands)
foreach(entry IN LISTS entries)
  string(STRIP "${entry}" name)
  list(APPEND subcommands ${name})
endforeach()
if(NOT subcommands)
  message(FATAL_ERROR "lanterna-man: no subcommands found in `${command} --help`")
endif()

# The version line as help2man reads it, "lanterna VERSION": the command's
# --version, with the name put in front when it gives the version alone.
execute_process(COMMAND ${command} --version RESULT_VARIABLE result OUTPUT_VARIABLE version
                OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_VARIABLE error)
if(NOT result EQUAL 0 OR version STREQUAL "")
  message(FATAL_ERROR "lanterna-man: `${command} --version` failed (${result}):\n${error}")
endif()
string(REGEX REPLACE "\n.*" "" version "${version}")
if(NOT version MATCHES "^lanterna ")
  set(version "lanterna ${version}")
endif()

set(include_text "[COMMANDS]\n")
foreach(subcommand IN LISTS subcommands)
  run_help(help ${subcommand})
  help_to_roff("${help}" roff)
  string(APPEND include_text ".SS \"lanterna ${subcommand}\"\n${roff}")
endforeach()
string(APPEND include_text
  "[SEE ALSO]\n"
  "The documents of the Lanterna sources: docs/authoring.md (show scripts), docs/show-file.md\n"
  "(the show file), docs/dos-player.md (the DOS player), docs/window.md (the window player).\n")

file(MAKE_DIRECTORY "${WORK_DIR}")
file(WRITE "${WORK_DIR}/lanterna.h2m" "${include_text}")
execute_process(
  COMMAND ${HELP2MAN} --no-info --section=1 "--version-string=${version}"
          "--name=self-running slide shows for MS-DOS PCs with VGA"
          "--include=${WORK_DIR}/lanterna.h2m" "--output=${WORK_DIR}/lanterna.1" ${command}
  RESULT_VARIABLE result OUTPUT_VARIABLE output ERROR_VARIABLE output)
if(NOT result EQUAL 0)
  message(FATAL_ERROR "lanterna-man: help2man failed (${result}):\n${output}")
endif()
file(COPY_FILE "${WORK_DIR}/lanterna.1" "${OUTPUT}" ONLY_IF_DIFFERENT)
