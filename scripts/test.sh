#!/usr/bin/env bash
# Runs the whole test suite: first the format check of the C/C++ files
# (scripts/check-format.sh, a second), then the normal build's tests (the
# build made by scripts/setup.sh), then the host tests once more under
# AddressSanitizer and UndefinedBehaviorSanitizer, then the fuzzers.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc 2>/dev/null || echo 2)

echo "== format of the C/C++ files (scripts/check-format.sh)"
bash scripts/check-format.sh

echo "== tests (build/)"
ctest --test-dir build --output-on-failure -j "$jobs"

echo "== tests under AddressSanitizer and UndefinedBehaviorSanitizer (build-sanitize/)"
# Every file compiled on its own here (no unity sources), so that an include
# a file needs but takes from its neighbour is found.
cmake -S . -B build-sanitize -DCMAKE_BUILD_TYPE=Debug -DLANTERNA_SANITIZE=ON -DLANTERNA_BENCHMARKS=OFF \
  -DLANTERNA_UNITY_BUILD=OFF -DLANTERNA_DOS_PLAYER=OFF
cmake --build build-sanitize -j "$jobs"
ASAN_OPTIONS=detect_leaks=1 LSAN_OPTIONS="suppressions=$PWD/tests/lsan-suppressions.txt" \
  UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-sanitize --output-on-failure -j "$jobs" -LE dosbox

# ---- Fuzzers (fuzz/, docs/fuzzing.md) -----------------------------------------
# A clang build with libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer;
# each fuzzer runs for LANTERNA_FUZZ_SECONDS on its seeds, and the inputs kept
# in fuzz/regressions/ are replayed.
echo "== fuzzers, 20 s each (build-fuzz/)"
CC=clang-14 CXX=clang++-14 cmake -S . -B build-fuzz -DLANTERNA_FUZZ=ON -DLANTERNA_DOS_PLAYER=OFF \
  -DLANTERNA_BENCHMARKS=OFF -DLANTERNA_FUZZ_SECONDS=20
cmake --build build-fuzz --target lanterna_fuzzers -j "$jobs"
ctest --test-dir build-fuzz --output-on-failure -j "$jobs" -L fuzz
# ---- end of the fuzzer block ---------------------------------------------------
