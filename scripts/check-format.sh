#!/usr/bin/env bash
# Checks that the tracked C and C++ files (.cpp, .h) follow .clang-format:
# clang-format --dry-run --Werror on each, which names every line that would
# change.  Exits 1 when a file differs, 0 when none does.  scripts/test.sh
# runs it first.
#
#   scripts/check-format.sh              every tracked C/C++ file
#   scripts/check-format.sh BASE         only those changed since the commit
#                                        BASE (committed or not), e.g. main
#
# Outside a git checkout there is no list of tracked files: the check says
# so and passes.  Without clang-format (Debian package clang-format) it says
# what to install and fails.
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
cd "$(dirname "$0")/.."

if [ $# -gt 1 ]; then
    echo "usage: scripts/check-format.sh [BASE]" >&2
    exit 2
fi
if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "check-format: $(pwd) is not a git checkout; nothing to check"
    exit 0
fi
clang_format=$(command -v clang-format-14 || command -v clang-format || true)
if [ -z "$clang_format" ]; then
    echo "check-format: clang-format is missing: install the Debian package clang-format" >&2
    exit 1
fi

files=()
if [ $# -eq 1 ]; then
    base=$1
    git rev-parse --verify --quiet "$base^{commit}" > /dev/null || {
        echo "check-format: '$base' is not a commit" >&2
        exit 2
    }
    # Files added, copied, modified or renamed since BASE, in the work tree.
    while IFS= read -r -d '' file; do files+=("$file"); done \
        < <(git diff -z --name-only --diff-filter=ACMR "$base" -- '*.cpp' '*.h')
    what="C/C++ files changed since $base"
else
    while IFS= read -r -d '' file; do files+=("$file"); done < <(git ls-files -z -- '*.cpp' '*.h')
    what="tracked C/C++ files"
fi

if [ ${#files[@]} -eq 0 ]; then
    echo "check-format: no $what"
    exit 0
fi
# One clang-format run a file (with --Werror it stops at the first file that
# differs), runs in parallel; each names its file when the file differs.
mapfile -t bad < <(printf '%s\0' "${files[@]}" |
    xargs -0 -n 1 -P "$(nproc 2> /dev/null || echo 2)" \
        sh -c '"$0" --dry-run --Werror "$1" > /dev/null 2>&1 || echo "$1"' "$clang_format" | sort)
if [ ${#bad[@]} -gt 0 ]; then
    # The first lines that would change, then the list of files.
    "$clang_format" --dry-run "${bad[0]}" 2>&1 | head -30 >&2
    echo "check-format: ${#bad[@]} of ${#files[@]} $what differ from .clang-format:" >&2
    printf '  %s\n' "${bad[@]}" >&2
    echo "format them with: clang-format -i FILE (or git clang-format for a change)" >&2
    exit 1
fi
echo "check-format: ${#files[@]} $what follow .clang-format"
