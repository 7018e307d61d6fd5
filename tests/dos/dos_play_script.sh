#!/usr/bin/env bash
# scripts/dos-play.sh as a person uses it, headless in DOSBox: a show under
# a name with spaces, parentheses and lower case plays under its root name
# and, looping, ends after one cycle with its credits on the screen; the
# unconfigured player's refusal reaches the exit code.
#
#   dos_play_script.sh SCRIPT DEMO.EXE TEMPLATE.EXE   (LANTERNA and
#   LANTERNA_SCRDUMP in the environment, as tests/dos/CMakeLists.txt sets them)
# SPDX-License-Identifier: GPL-3.0-or-later
set -uo pipefail
script=$1 demo=$2 template=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failed=0
fail() { echo "FAIL: $*"; failed=1; }

# name | file | expected exit code | a line the output must hold
cases=(
  "spaces, parentheses, lower case|$demo|My Show (1).exe|0|^DEMO\\.EXE ended with exit code 0$"
  "another name|$demo|show.exe|0|^\\| Lanterna Show Player \\(C\\) 2026 Lanterna Works\\.$"
  "the unconfigured player|$template|player copy.exe|1|NOT a standalone program"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r what source name want pattern <<< "$entry"
  cp "$source" "$work/$name"
  output=$(timeout 300 bash "$script" "$work/$name" --headless --cycles 40000 2>&1)
  code=$?
  echo "--- $what: exit code $code"
  echo "$output"
  [[ $code == "$want" ]] || fail "$what: exit code $code, not $want"
  grep -Eq "$pattern" <<< "$output" || fail "$what: no line matches $pattern"
done
exit $failed
