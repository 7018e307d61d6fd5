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

# The demo read back as pictures and a script (lanterna init --from) builds
# again into the same file, byte for byte.
file(REMOVE_RECURSE ${DEMO_DIR}/from-show ${DEMO_DIR}/from-show-build)
execute_process(COMMAND ${LANTERNA} init --from LANTERNA.EXE from-show WORKING_DIRECTORY ${DEMO_DIR}
                RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "lanterna init --from failed (${code}):\n${out}\n${err}")
endif()
execute_process(COMMAND ${LANTERNA} build from-show/show.toml -o from-show-build/LANTERNA.EXE -q
                WORKING_DIRECTORY ${DEMO_DIR} RESULT_VARIABLE code OUTPUT_VARIABLE out ERROR_VARIABLE err)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "building the script of init --from failed (${code}):\n${out}\n${err}")
endif()
execute_process(COMMAND ${CMAKE_COMMAND} -E compare_files LANTERNA.EXE from-show-build/LANTERNA.EXE
                WORKING_DIRECTORY ${DEMO_DIR} RESULT_VARIABLE code)
if(NOT code EQUAL 0)
  message(FATAL_ERROR "the demo built again from init --from differs from the demo")
endif()
file(REMOVE_RECURSE ${DEMO_DIR}/from-show ${DEMO_DIR}/from-show-build)
