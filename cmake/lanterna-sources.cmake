# The player core's files: the same sources build the host library
# lanterna_core (src/CMakeLists.txt) and the real-mode DOS player
# (cmake/dos-player-build.cmake, which runs as a script), so they are named
# in this one place.
#
#   lanterna_core_sources(<out> <src-dir> [HEADERS])
#
# sets <out> to every .cpp of driver/, showfile/ and display/ and
# platform/runtime.cpp under <src-dir>, sorted; with HEADERS, to their
# headers and the platform interface as well (what a change of rebuilds the
# DOS player).  A file added to one of these folders is part of the core.
# SPDX-License-Identifier: GPL-3.0-or-later
function(lanterna_core_sources out source_dir)
  cmake_parse_arguments(PARSE_ARGV 2 arg "HEADERS" "" "")
  set(patterns ${source_dir}/driver/*.cpp ${source_dir}/showfile/*.cpp ${source_dir}/display/*.cpp)
  if(arg_HEADERS)
    set(patterns ${source_dir}/driver/*.h ${source_dir}/showfile/*.h ${source_dir}/display/*.h
                 ${source_dir}/platform/*.h)
  endif()
  if(CMAKE_SCRIPT_MODE_FILE)
    file(GLOB files ${patterns})   # CONFIGURE_DEPENDS exists only while configuring
  else()
    file(GLOB files CONFIGURE_DEPENDS ${patterns})
  endif()
  if(NOT arg_HEADERS)
    list(APPEND files ${source_dir}/platform/runtime.cpp)
  endif()
  list(SORT files)
  set(${out} ${files} PARENT_SCOPE)
endfunction()

# The virtual PC's files that every host shares, listed one by one:
#
#   lanterna_vpc_sources(<out> <src-dir>)
#
# The host library lanterna_vpc adds platform/virtualpc/program_run.cpp (a
# program's end unwinds with C++ exceptions there); the browser build has
# its own end instead (src/web).
function(lanterna_vpc_sources out source_dir)
  set(files
    bios_data.cpp
    bios_video.cpp
    clock.cpp
    cpu_speed.cpp
    cp437.cpp
    dos_files.cpp
    dos_memory.cpp
    events.cpp
    frame_watch.cpp
    host_drive.cpp
    idle_watch.cpp
    key_names.cpp
    keyboard.cpp
    services.cpp
    text_screen.cpp
    trace.cpp
    vga.cpp
    virtual_pc.cpp)
  list(TRANSFORM files PREPEND ${source_dir}/platform/virtualpc/)
  set(${out} ${files} PARENT_SCOPE)
endfunction()
