# Writes OUTPUT, the manual page of the lanterna command, with help2man: the
# command's --help and --version make the page, a section COMMANDS holds
# each subcommand's --help, EXIT STATUS the exit codes as the command's
# ExitCode defines them (EXIT_CODES: src/lanterna/command_support.h), FILES
# what is installed (under BIN_DIR, MAN_DIR and DATA_DIR of the prefix; the
# page for any show file when ANY_SHOW_PAGE is on, the studio page when
# STUDIO_PAGE is) and EXAMPLES a few
# commands.  Run as a script after each link of the command:
#
#   cmake -DLANTERNA=<lanterna> -DHELP2MAN=<help2man> -DOUTPUT=<lanterna.1>
#         -DWORK_DIR=<dir> -DEXIT_CODES=<command_support.h> -DBIN_DIR=bin
#         -DMAN_DIR=share/man -DDATA_DIR=share -DANY_SHOW_PAGE=ON|OFF -DSTUDIO_PAGE=ON|OFF
#         -P lanterna-man.cmake
# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)

foreach(var LANTERNA HELP2MAN OUTPUT WORK_DIR EXIT_CODES BIN_DIR MAN_DIR DATA_DIR)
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

# Text as roff words: backslashes and hyphens escaped.
function(roff_words text out)
  string(REPLACE "\\" "\\e" text "${text}")
  string(REPLACE "-" "\\-" text "${text}")
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# Text as a sentence of roff words: its first letter upper case, a full stop
# at the end.
function(roff_sentence text out)
  string(SUBSTRING "${text}" 0 1 first)
  string(SUBSTRING "${text}" 1 -1 rest)
  string(TOUPPER "${first}" first)
  roff_words("${first}${rest}." text)
  set(${out} "${text}" PARENT_SCOPE)
endfunction()

# The exit codes: the lines of `enum class ExitCode` in EXIT_CODES, each
# "Name = NUMBER,  // text" with the text going on in comment lines below.
file(READ "${EXIT_CODES}" header)
if(NOT header MATCHES "enum class ExitCode : int {\n([^}]*)}")
  message(FATAL_ERROR "lanterna-man: no enum class ExitCode in ${EXIT_CODES}")
endif()
set(enum_text "${CMAKE_MATCH_1}")
string(REPLACE ";" "@semicolon@" enum_text "${enum_text}")
string(REPLACE "\n" ";" enum_lines "${enum_text}")
set(exit_status "")
set(codes "")
set(code "")
foreach(line IN LISTS enum_lines)
  if(line MATCHES "^ *[A-Za-z]+ = ([0-9]+), *// *(.*)$")
    list(APPEND codes "${CMAKE_MATCH_1}")
    set(code "${CMAKE_MATCH_1}")
    set(text_${code} "${CMAKE_MATCH_2}")
  elseif(NOT code STREQUAL "" AND line MATCHES "^ +// *(.*)$")
    string(APPEND text_${code} " ${CMAKE_MATCH_1}")
  else()
    set(code "")
  endif()
endforeach()
foreach(code IN LISTS codes)
  roff_sentence("${text_${code}}" text)
  string(APPEND exit_status ".TP\n.B ${code}\n${text}\n")
endforeach()
string(REPLACE "@semicolon@" ";" exit_status "${exit_status}")
if(NOT exit_status MATCHES "\.B 0\n")
  message(FATAL_ERROR "lanterna-man: no exit codes read from the enum class ExitCode in ${EXIT_CODES}")
endif()

# The installed files, under the prefix.
set(files
  "${BIN_DIR}/lanterna|the command"
  "${MAN_DIR}/man1/lanterna.1|this manual page"
  "${DATA_DIR}/bash-completion/completions/lanterna|its bash completion (subcommands, options, effect names and files), loaded by bash-completion")
foreach(doc IN ITEMS "authoring.md|the guide to show scripts" "show-file.md|the show file's layout"
                    "dos-player.md|the DOS player" "window.md|the window player")
  string(REPLACE "|" ";" doc "${doc}")
  list(GET doc 0 name)
  list(GET doc 1 what)
  list(APPEND files "${DATA_DIR}/doc/lanterna/${name}|${what}")
endforeach()
if(ANY_SHOW_PAGE)
  list(APPEND files
    "${DATA_DIR}/lanterna/lanterna-player.html|the web page that plays any show file a person opens or drops on it, as lanterna export --html FILE writes it")
endif()
if(STUDIO_PAGE)
  list(APPEND files
    "${DATA_DIR}/lanterna/lanterna-studio.html|the studio, the web page that makes a show from pictures in any browser, as lanterna export --studio FILE writes it")
endif()
set(files_text "")
foreach(entry IN LISTS files)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 file)
  list(GET entry 1 what)
  roff_words("${file}" file)
  roff_sentence("${what}" what)
  string(APPEND files_text ".TP\n\\fIPREFIX\\fR/${file}\n${what}\n")
endforeach()
string(APPEND files_text
  ".PP\n"
  "PREFIX is /usr/local unless the installation names another (cmake \\-\\-install \\-\\-prefix), /usr for the\n"
  "Debian package.\n"
  ".PP\n"
  "Every file a command writes (a show, a picture, a GIF, a page, a script, a trace) is written under a\n"
  "temporary name beside it (.NAME.lanterna\\-partial\\-...) and renamed into place when whole; when the\n"
  "command fails or is interrupted, the file there is left as it was.  A file of the kind the command\n"
  "writes is replaced, keeping its permission bits; another file only with \\-\\-force.  A symbolic link,\n"
  "a folder or a device is never replaced, nor one of the command's own inputs (its show, script or\n"
  "pictures, under whatever name), not even with \\-\\-force.\n")

# A few commands, each with what it does.
set(examples
  "lanterna build show.toml|writes NAME.EXE, NAME the script's root name, from the show script and its pictures"
  "lanterna build photos --duration 4 --effect-in dissolve-13|a show of the pictures in the folder photos, in natural order, without a script: PHOTOS.EXE"
  "lanterna init photos|writes photos/show.toml, a starter script with every key at its default and a slide per picture, to edit and build"
  "lanterna timeline NAME.EXE|when each slide comes in, is shown and leaves, on the virtual PC"
  "lanterna play NAME.EXE|plays the show in a window (with --headless: on the virtual PC, its text on stdout)"
  "lanterna check NAME.EXE OTHER.EXE|names every problem of the two show files"
  "lanterna export NAME.EXE --gif NAME.gif|one cycle of the show as an animated GIF, 640x480"
  "lanterna export NAME.EXE --html NAME.html|a web page that plays the show in a browser")
set(examples_text "")
foreach(entry IN LISTS examples)
  string(REPLACE "|" ";" entry "${entry}")
  list(GET entry 0 command_line)
  list(GET entry 1 what)
  roff_words("${command_line}" command_line)
  roff_sentence("${what}" what)
  string(APPEND examples_text ".TP\n.B ${command_line}\n${what}\n")
endforeach()

set(include_text "[COMMANDS]\n")
foreach(subcommand IN LISTS subcommands)
  run_help(help ${subcommand})
  help_to_roff("${help}" roff)
  string(APPEND include_text ".SS \"lanterna ${subcommand}\"\n${roff}")
endforeach()
string(APPEND include_text
  "[EXIT STATUS]\n"
  "${exit_status}"
  ".PP\n"
  "lanterna play otherwise ends with the exit code of the player it ran.\n"
  "[FILES]\n"
  "${files_text}"
  "[EXAMPLES]\n"
  "${examples_text}"
  "[SEE ALSO]\n"
  "The documents installed in PREFIX/${DATA_DIR}/doc/lanterna, also in the Lanterna sources'\n"
  "docs/: authoring.md (show scripts), show-file.md (the show file), dos-player.md (the DOS\n"
  "player), window.md (the window player).\n")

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
