# Builds the demo show in DEMO_DIR (its pictures drawn by the build) and
# plays it on the virtual PC: the player must end by itself (the last slide
# has option X), with exit code 0 and its credit lines on stdout.
# SPDX-License-Identifier: GPL-3.0-or-later
execute_process(COMMAND ${LANTERNA} build show.toml --force WORKING_DIRECTORY ${DEMO_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lanterna build failed (${code}):\n${out}\n${err}")
endif()
message(STATUS "${out}")
if(NOT out MATCHES "wrote LANTERNA.EXE: 8 slides")
  message(FATAL_ERROR "unexpected build summary:\n${out}")
endif()
if(NOT out MATCHES "ends itself after slide 8 \\(option X\\)")
  message(FATAL_ERROR "the demo should end itself after its last slide:\n${out}")
endif()

execute_process(COMMAND ${LANTERNA} check LANTERNA.EXE WORKING_DIRECTORY ${DEMO_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lanterna check found problems (${code}):\n${out}\n${err}")
endif()

execute_process(COMMAND ${LANTERNA} play --headless LANTERNA.EXE WORKING_DIRECTORY ${DEMO_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lanterna play failed (${code}):\n${out}\n${err}")
endif()
if(NOT err STREQUAL "")
  message(FATAL_ERROR "the show did not end by itself:\n${err}")
endif()
if(NOT out MATCHES "Lanterna Show Player \\(C\\)")
  message(FATAL_ERROR "no credit lines from the player:\n${out}\n${err}")
endif()
