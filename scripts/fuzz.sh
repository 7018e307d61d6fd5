#!/usr/bin/env bash
# Builds the fuzzers (clang, build-fuzz/) and runs them.  See docs/fuzzing.md.
#
#   scripts/fuzz.sh [--runs N | --seconds S] [--jobs J] [--work DIR] [--no-build]
#                   [FUZZER...]
#
#   FUZZER      fuzz_decoder, fuzz_player, fuzz_show_reader, fuzz_real48 (and
#               fuzz_script, fuzz_picture when built); default: all built
#   --runs N    N executions per fuzzer in all (split over the jobs)
#   --seconds S stop each fuzzer after S seconds (default 60 when no --runs)
#   --jobs J    J processes per fuzzer (libFuzzer -jobs/-workers), sharing
#               one corpus; default 1
#   --work DIR  corpora, crash files and logs: DIR/NAME/{corpus,artifacts,logs}
#               (default build-fuzz/fuzz-work)
#   --no-build  use the fuzzers already in build-fuzz/
#   --bin DIR   run the fuzzers (and seeds/) from DIR instead of build-fuzz/fuzz
#               (a copy, so that rebuilding does not change a long run)
#
# Fuzzers given together run at the same time.  Each prints its executions
# and exit status at the end; the exit code is 1 if any of them found a
# crash (the input is in DIR/NAME/artifacts/).
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."
root=$(pwd)

runs=""
seconds=""
jobs=1
work="$root/build-fuzz/fuzz-work"
build=1
bin="$root/build-fuzz/fuzz"
fuzzers=()
while [ $# -gt 0 ]; do
  case "$1" in
    --runs) runs="$2"; shift 2 ;;
    --seconds) seconds="$2"; shift 2 ;;
    --jobs) jobs="$2"; shift 2 ;;
    --work) work="$2"; shift 2 ;;
    --no-build) build=0; shift ;;
    --bin) bin="$2"; build=0; shift 2 ;;
    -h|--help) sed -n '2,22p' "$0"; exit 0 ;;
    -*) echo "fuzz.sh: unknown option $1" >&2; exit 2 ;;
    *) fuzzers+=("$1"); shift ;;
  esac
done
if [ -z "$runs" ] && [ -z "$seconds" ]; then seconds=60; fi

if [ "$build" = 1 ]; then
  CC=clang CXX=clang++ cmake -S . -B build-fuzz -DLANTERNA_FUZZ=ON -DLANTERNA_DOS_PLAYER=OFF \
    -DLANTERNA_BENCHMARKS=OFF >/dev/null
  cmake --build build-fuzz --target lanterna_fuzzers -j "$(nproc 2>/dev/null || echo 2)" >/dev/null
fi
if [ ${#fuzzers[@]} -eq 0 ]; then
  for name in fuzz_decoder fuzz_player fuzz_show_reader fuzz_real48 fuzz_script fuzz_picture; do
    [ -x "$bin/$name" ] && fuzzers+=("$name")
  done
fi

max_len() {
  case "$1" in
    fuzz_decoder) echo 65600 ;;
    fuzz_script) echo 131072 ;;
    fuzz_real48) echo 16 ;;
    *) echo 131072 ;;
  esac
}

run_one() {
  local name="$1"
  local dir="$work/$name"
  # The corpus and crash inputs stay from run to run; the logs are this run's.
  rm -rf "$dir/logs"
  mkdir -p "$dir/corpus" "$dir/artifacts" "$dir/logs"
  local args=(-max_len="$(max_len "$name")" -timeout=20 -rss_limit_mb=2048 -print_final_stats=1
              -artifact_prefix="$dir/artifacts/")
  [ -n "$seconds" ] && args+=(-max_total_time="$seconds")
  if [ -n "$runs" ]; then
    args+=(-runs=$(( (runs + jobs - 1) / jobs )))
  fi
  local started
  started=$(date +%s)
  local status=0
  if [ "$jobs" -gt 1 ]; then
    # Job logs go to fuzz-N.log in the current directory.
    (cd "$dir/logs" && "$bin/$name" "${args[@]}" -jobs="$jobs" -workers="$jobs" \
       "$dir/corpus" "$bin/seeds/$name" >"$dir/logs/main.log" 2>&1) || status=$?
  else
    "$bin/$name" "${args[@]}" "$dir/corpus" "$bin/seeds/$name" >"$dir/logs/fuzz-0.log" 2>&1 || status=$?
  fi
  local finished executed
  finished=$(date +%s)
  executed=$(cat "$dir"/logs/fuzz-*.log 2>/dev/null | awk '/stat::number_of_executed_units/ {n += $2} END {print n + 0}')
  echo "$name: $executed executions in $((finished - started)) s with $jobs job(s), exit $status" \
       "(logs in $dir/logs)" | tee "$dir/summary.txt"
  return "$status"
}

pids=()
for name in "${fuzzers[@]}"; do
  if [ ! -x "$bin/$name" ]; then
    echo "fuzz.sh: $bin/$name is not built" >&2
    exit 2
  fi
  run_one "$name" &
  pids+=($!)
done
failed=0
for pid in "${pids[@]}"; do
  wait "$pid" || failed=1
done
exit "$failed"
