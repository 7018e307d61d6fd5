#!/usr/bin/env bash
# The installed lanterna needs nothing of the build: installed into a
# temporary prefix and run from a folder of its own, with the source and the
# build tree hidden under empty file systems (a mount namespace of its own),
# it writes the demo on the DOS player it carries, reads it back, checks it
# and plays it on the virtual PC.
#
# Usage: installed-tool-test.sh BUILD_DIR SOURCE_DIR [DOS_TEMPLATE]
# (DOS_TEMPLATE: the build's lanterna-player.exe; none when it has no DOS
# player, and the demo then carries the minimal template, with a warning).
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
BUILD_DIR=$(realpath "$1")
SOURCE_DIR=$(realpath "$2")
TEMPLATE=${3:-}
. "$(dirname "$0")/install-lib.sh"
make_work_dir
install_build "$WORK/prefix"
lanterna=$WORK/prefix/bin/lanterna
[[ -x $lanterna ]] || fail "no bin/lanterna in the prefix"

# No way back into the build tree: no run path, every library found.
if readelf -d "$lanterna" | grep -E '\((RPATH|RUNPATH)\)'; then
    fail "the installed lanterna has a run path"
fi
if ldd "$lanterna" | grep 'not found'; then
    fail "the installed lanterna misses libraries"
fi

mkdir "$WORK/shows"
if [[ -n $TEMPLATE ]]; then
    cp "$TEMPLATE" "$WORK/expected-template.exe"
fi

# What runs with the trees hidden; each step says what it checks.
cat >"$WORK/run.sh" <<'RUN'
set -euo pipefail
fail() { echo "FAIL: $*" >&2; exit 1; }
lanterna=$1 work=$2 dos_player=$3
cd "$work/shows"
"$lanterna" --version | grep -E '^[0-9]+\.[0-9]+\.[0-9]+' >/dev/null || fail "no version from --version"

"$lanterna" demo -o X.EXE >demo.out 2>demo.err || fail "lanterna demo failed: $(cat demo.err)"
if [[ $dos_player == yes ]]; then
    [[ ! -s demo.err ]] || fail "lanterna demo warned: $(cat demo.err)"
    size=$(stat -c %s "$work/expected-template.exe")
    grep -q "player image $size bytes" demo.out || fail "the demo is not on the DOS player ($size bytes): $(cat demo.out)"
    "$lanterna" template -o T.EXE >/dev/null
    cmp T.EXE "$work/expected-template.exe" || fail "lanterna template differs from the build's DOS player"
else
    grep -q "warning: .*minimal template" demo.err || fail "no warning about the minimal template: $(cat demo.err)"
fi

"$lanterna" info X.EXE >info.out || fail "lanterna info failed"
grep -q "root name:    X (from the player's root name slot)" info.out || fail "unexpected info: $(cat info.out)"
grep -q "slides:       5" info.out || fail "unexpected info: $(cat info.out)"
"$lanterna" check X.EXE || fail "lanterna check found problems"
"$lanterna" play --headless --keys 3 X.EXE >play.out || fail "lanterna play --headless failed"
grep -q "Lanterna Show Player (C)" play.out || fail "no credit lines from the player: $(cat play.out)"
echo "the installed lanterna wrote, read, checked and played X.EXE"
RUN

dos_player=no
[[ -n $TEMPLATE ]] && dos_player=yes
# Hide the build tree first: it may lie inside the source tree.
hide='mount -t tmpfs -o size=1m lanterna-hidden "$0" && mount -t tmpfs -o size=1m lanterna-hidden "$1" &&
      [[ ! -e "$0/CMakeCache.txt" && ! -e "$1/CMakeLists.txt" ]] && shift && exec bash "$@"'
if unshare --mount true 2>/dev/null; then
    unshare --mount bash -c "$hide" "$BUILD_DIR" "$SOURCE_DIR" "$WORK/run.sh" "$lanterna" "$WORK" "$dos_player"
elif unshare --mount --map-root-user true 2>/dev/null; then
    unshare --mount --map-root-user bash -c "$hide" "$BUILD_DIR" "$SOURCE_DIR" "$WORK/run.sh" "$lanterna" "$WORK" \
        "$dos_player"
else
    echo "NOTE: no mount namespace here (unshare): the trees stay visible" >&2
    bash "$WORK/run.sh" "$lanterna" "$WORK" "$dos_player"
fi
