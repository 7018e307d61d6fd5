# Reads the MZ header of the DOS player template back and checks that DOS
# loads it as intended: cmake -DEXE=<lanterna-player.exe> -P check-mz-header.cmake
#
#  * "MZ", no relocations, a 32-byte header;
#  * the size the header gives is the file's size, at most 25000 bytes (the
#    show data starts at 25000 and must not be loaded);
#  * minimum and maximum allocation are equal (DOS hands out only what the
#    program needs, so int 21h AH=48h finds the rest free);
#  * CS:IP lies in the loaded image, SS = CS, and SP lies above the image,
#    within the allocation, below 64 KiB, even;
#  * the RootNameSlot ("LANTERNA:ROOT", 11, "ZZZ") is in the loaded image once.
# SPDX-License-Identifier: GPL-3.0-or-later
cmake_minimum_required(VERSION 3.25)

if(NOT EXISTS "${EXE}")
  message(FATAL_ERROR "no template at '${EXE}'")
endif()
file(SIZE ${EXE} size)
file(READ ${EXE} header HEX LIMIT 32)
if(size LESS 32)
  message(FATAL_ERROR "${EXE} has only ${size} bytes")
endif()

function(word offset out)
  math(EXPR low "${offset} * 2")
  math(EXPR high "${offset} * 2 + 2")
  string(SUBSTRING "${header}" ${low} 2 lo)
  string(SUBSTRING "${header}" ${high} 2 hi)
  math(EXPR value "0x${hi}${lo}")
  set(${out} ${value} PARENT_SCOPE)
endfunction()

word(0 magic)
word(2 last_page)
word(4 pages)
word(6 relocations)
word(8 header_paragraphs)
word(10 min_alloc)
word(12 max_alloc)
word(14 ss)
word(16 sp)
word(20 ip)
word(22 cs)

set(problems "")
# require(<condition words...> MESSAGE <text>)
function(require)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "MESSAGE" "")
  if(NOT (${arg_UNPARSED_ARGUMENTS}))
    set(problems "${problems}  ${arg_MESSAGE}\n" PARENT_SCOPE)
  endif()
endfunction()

require(magic EQUAL 0x5A4D MESSAGE "no MZ signature")
require(relocations EQUAL 0 MESSAGE "${relocations} relocations")
require(header_paragraphs EQUAL 2 MESSAGE "header of ${header_paragraphs} paragraphs")
if(last_page EQUAL 0)
  math(EXPR described "${pages} * 512")
else()
  math(EXPR described "(${pages} - 1) * 512 + ${last_page}")
endif()
require(described EQUAL size MESSAGE "the header describes ${described} bytes, the file has ${size}")
require(size LESS_EQUAL 25000 MESSAGE "${size} bytes, more than 25000")
require(min_alloc EQUAL max_alloc MESSAGE "minimum allocation ${min_alloc}, maximum ${max_alloc}")
math(EXPR image "${described} - ${header_paragraphs} * 16")
math(EXPR image_paragraphs "(${image} + 15) / 16")
math(EXPR allocated "(${image_paragraphs} + ${min_alloc}) * 16")
require(cs EQUAL 0 AND ss EQUAL 0 MESSAGE "CS ${cs}, SS ${ss}: not the load segment")
require(ip LESS image MESSAGE "IP ${ip} outside the image of ${image} bytes")
require(sp GREATER image AND sp LESS_EQUAL allocated AND sp LESS_EQUAL 65520 MESSAGE "SP ${sp} not above the image (${image}) within the allocation (${allocated})")
math(EXPR sp_odd "${sp} % 2")
require(sp_odd EQUAL 0 MESSAGE "SP ${sp} odd")

file(READ ${EXE} image_hex HEX)
string(HEX "LANTERNA:ROOT" signature)
string(REGEX MATCHALL "${signature}0b5a5a5a" slots "${image_hex}")
list(LENGTH slots slot_count)
require(slot_count EQUAL 1 MESSAGE "the RootNameSlot is in the file ${slot_count} times")

if(NOT problems STREQUAL "")
  message(FATAL_ERROR "${EXE}:\n${problems}")
endif()
message(STATUS "${EXE}: ${size} bytes, ${image} loaded, ${allocated} allocated, CS:IP 0:${ip}, SS:SP 0:${sp}")
