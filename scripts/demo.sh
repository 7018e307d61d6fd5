#!/usr/bin/env bash
# Makes the bundled demo show and plays it on the virtual PC, printing what
# the player prints.  Run scripts/setup.sh first.
set -euo pipefail
cd "$(dirname "$0")/.."
mkdir -p build/demo
cd build/demo
../src/lanterna/lanterna demo -o DEMO.EXE --force
../src/lanterna/lanterna info DEMO.EXE
../src/lanterna/lanterna play --headless --keys 30 --trace demo-trace.jsonl DEMO.EXE
echo "(the trace of the run is in build/demo/demo-trace.jsonl)"
