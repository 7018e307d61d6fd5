# Compiler flags of the real-mode DOS player, shared by the template build
# (src/platform/dos/CMakeLists.txt) and the portability check
# (cmake/dos-player-build.cmake run from tests/dos).
#
# The first group is the contract with the player core: 16-bit real-mode
# code for an i386, no hosted library, no exceptions or RTTI, no 80387.
# The second group only keeps the image small and the link self-contained.
# -mregparm=3 passes the first three arguments in EAX, EDX and ECX; the
# program links nothing built elsewhere, and the assembler helpers in
# startup.S (memcpy and the like, which g++ calls on its own) follow it.
# SPDX-License-Identifier: GPL-3.0-or-later
set(LANTERNA_DOS_CXX_FLAGS
  -std=c++20
  -m16 -march=i386
  -ffreestanding -fno-pie -fno-exceptions -fno-rtti
  -fno-asynchronous-unwind-tables -mno-80387 -Os
  -DLANTERNA_DOS
  # size and self-containment
  -ffunction-sections -fdata-sections
  -fno-threadsafe-statics -fno-stack-protector -fcf-protection=none
  -mpreferred-stack-boundary=2 -malign-data=abi -fno-ident
  -fomit-frame-pointer -mregparm=3
  -Wall -Wextra)

# The start-up code is assembler (preprocessed, .S).
set(LANTERNA_DOS_ASM_FLAGS -m16 -march=i386 -fno-pie)

# Linker flags: no start files, no libgcc, no C library.  Undefined symbols
# therefore fail the link; the linker script lays out the MZ image.
set(LANTERNA_DOS_LINK_FLAGS
  -m16 -march=i386 -nostdlib -nostartfiles -static -no-pie
  -Wl,--gc-sections -Wl,--orphan-handling=error -Wl,--build-id=none
  -Wl,-z,noexecstack -Wl,--no-warn-rwx-segments)
