#!/usr/bin/env bash
# Checks that every tracked source file opens with a comment saying what it
# is for, with the licence's SPDX line as the comment's first or last line
# (docs/hacking.md, "Header comments").  Lists every file that does not and
# exits 1; exits 0 when all do.  Run by the ctest test source_headers.
#
#   scripts/check-headers.sh [REPO_DIR]
#
# The files: C and C++ sources and headers, assembler and linker scripts,
# JavaScript, HTML, shell scripts, CMake files (.cpp .h .S .ld .js .html .sh
# .bash .cmake CMakeLists.txt), as `git ls-files` lists them.  A shebang
# stays the first line, and an HTML page's <!DOCTYPE html> comes before its
# comment.  Outside a git checkout there is no list of files: the check says
# so and passes.
#
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail

repo=${1:-$(cd "$(dirname "$0")/.." && pwd)}
cd "$repo"
if ! git rev-parse --is-inside-work-tree > /dev/null 2>&1; then
    echo "check-headers: $repo is not a git checkout; nothing to check"
    exit 0
fi

spdx='SPDX-License-Identifier: GPL-3.0-or-later'
bad=0
while IFS= read -r -d '' file; do
    [ -f "$file" ] || continue   # deleted but not yet committed
    case "$file" in
        *.cpp | *.h | *.ld | *.js) style=c ;;
        *.S) style=asm ;;   # cpp's comments, or the assembler's # lines
        *.html) style=html ;;
        *.sh | *.bash | *.cmake | CMakeLists.txt | */CMakeLists.txt) style=hash ;;
        *) continue ;;
    esac
    # The opening comment's lines without their comment marks, one a line;
    # nothing when the file does not open with a comment.
    problem=$(awk -v style="$style" -v spdx="$spdx" '
        function report(text) { print text; done = 1; exit }
        NR == 1 && /^#!/ { next }
        style == "html" && !started && /^<!DOCTYPE/ { next }
        !started {
            started = 1
            if (style == "c" && $0 ~ /^\/\//) { mode = "line"; marker = "^//" }
            else if (style == "c" && $0 ~ /^\/\*/) { mode = "block" }
            else if ((style == "hash" || style == "asm") && $0 ~ /^#/) { mode = "line"; marker = "^#" }
            else if (style == "asm" && $0 ~ /^\/\//) { mode = "line"; marker = "^//" }
            else if (style == "asm" && $0 ~ /^\/\*/) { mode = "block"; style = "c" }
            else if (style == "html" && $0 ~ /^<!--/) { mode = "block" }
            else report("does not open with a comment")
        }
        mode == "line" {
            if ($0 !~ marker) { finish(); exit }
            text = $0; sub(marker "[ ]?", "", text)
            add(text); next
        }
        mode == "block" {
            text = $0
            close_mark = (style == "c") ? "\\*/" : "-->"
            open_mark = (style == "c") ? "^/\\*+" : "^<!--"
            ended = (text ~ close_mark)
            sub(open_mark, "", text); sub(close_mark ".*", "", text)
            sub(/^[ ]*\*?[ ]?/, "", text)
            add(text)
            if (ended) { finish(); exit }
            next
        }
        function add(text) {
            gsub(/[ \t]+$/, "", text)
            if (text == "") { if (n > 0) blank = 1; return }
            lines[++n] = text
        }
        function finish() {
            if (n == 0) report("opens with an empty comment")
            first = lines[1]; last = lines[n]
            if (first != spdx && last != spdx) report("has no \"" spdx "\" line as its opening comment'"'"'s first or last line")
            if (n < 2) report("opening comment does not say what the file is for")
            done = 1
        }
        END { if (!done) { if (!started) print "is empty"; else if (mode != "") finish() } }
    ' "$file")
    if [ -n "$problem" ]; then
        echo "$file: $problem"
        bad=1
    fi
done < <(git ls-files -z)

if [ "$bad" -ne 0 ]; then
    echo "check-headers: the files above need an opening comment that says what they are for, with the line" >&2
    echo "  $spdx" >&2
    echo "as its first or last line (docs/hacking.md, \"Header comments\")" >&2
    exit 1
fi
echo "check-headers: every source file opens with its comment and SPDX line"
