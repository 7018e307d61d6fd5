#!/usr/bin/env bash
# The installed manual page: share/man/man1/lanterna.1, for the version the
# installed command gives, with a section for every subcommand its --help
# lists; EXIT STATUS with every code the command's ExitCode defines, FILES
# with every file that is installed, EXAMPLES whose commands are the
# command's own (subcommands and options); and man(1) renders it without a
# warning.
#
# Usage: man-page-test.sh BUILD_DIR SOURCE_DIR
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
BUILD_DIR=$(realpath "$1")
SOURCE_DIR=$(realpath "$2")
. "$(dirname "$0")/install-lib.sh"
make_work_dir
install_build "$WORK/prefix"
page=$WORK/prefix/share/man/man1/lanterna.1
lanterna=$WORK/prefix/bin/lanterna
[[ -f $page ]] || fail "no share/man/man1/lanterna.1 in the prefix"

version=$("$lanterna" --version | head -n 1)
grep -q '^\.TH LANTERNA "1"' "$page" || fail "no .TH LANTERNA 1 line"
grep -F -q "$version" "$page" || fail "the page does not give the version $version"

subcommands=$(list_subcommands "$lanterna")
[[ -n $subcommands ]] || fail "no subcommands in lanterna --help"
for subcommand in $subcommands; do
    grep -q "^\\.SS \"lanterna $subcommand\"" "$page" || fail "no section for lanterna $subcommand"
    # its options as well (-o,--output and --json become \-o, \-\-output and \-\-json)
    for option in $("$lanterna" "$subcommand" --help | sed -n 's/^  \(-[-a-z,]*\).*/\1/p' | tr ',' ' '); do
        grep -F -q "${option//-/\\-}" "$page" || fail "lanterna $subcommand: $option is not on the page"
    done
done

# The roff text of section $1 (its .SH line left out).
section()
{
    awk -v name="$1" '/^\.SH / { on = ($0 == ".SH " name || $0 == ".SH \"" name "\""); next } on' "$page"
}
# The options of subcommand $1, one a line, as its --help lists them.
options_of()
{
    "$lanterna" "$1" --help | sed -n 's/^  \(-[-a-z,]*\).*/\1/p' | tr ',' '\n'
}

# The sections in man(7)'s order, after the subcommands.
sections=$(sed -n 's/^\.SH "\{0,1\}\([^"]*\)"\{0,1\}$/\1/p' "$page" | tr '\n' ',')
[[ $sections == *"COMMANDS,EXIT STATUS,FILES,EXAMPLES,"* ]] || fail "sections out of order or missing: $sections"

# EXIT STATUS: every code of enum class ExitCode, and no other.
codes=$(sed -n '/^enum class ExitCode/,/^};/p' "$SOURCE_DIR/src/lanterna/command_support.h" |
        sed -n 's/^ *[A-Za-z]* = \([0-9]*\),.*/\1/p' | sort -n | tr '\n' ' ')
[[ -n $codes ]] || fail "no exit codes in command_support.h"
listed=$(section "EXIT STATUS" | sed -n 's/^\.B \([0-9]*\)$/\1/p' | sort -n | tr '\n' ' ')
[[ $listed == "$codes" ]] || fail "EXIT STATUS lists the codes '$listed', ExitCode defines '$codes'"

# FILES: every installed file, and no other.
installed=$(cd "$WORK/prefix" && find . -type f | sed 's|^\./||' | sort)
for file in $installed; do
    section FILES | grep -F -x -q "\\fIPREFIX\\fR/${file//-/\\-}" || fail "FILES does not name $file"
done
[[ $(section FILES | grep -c '^\\fIPREFIX') -eq $(echo "$installed" | wc -l) ]] ||
    fail "FILES names other files than are installed: $(section FILES | grep '^\\fIPREFIX' | tr '\n' ' ')"

# EXAMPLES: lanterna SUBCOMMAND with options SUBCOMMAND has.
examples=$(section EXAMPLES | sed -n 's/^\.B lanterna //p' | sed 's/\\-/-/g')
[[ $(echo "$examples" | grep -c .) -ge 3 ]] || fail "fewer than three examples: $examples"
while read -r subcommand words; do
    grep -q -x "$subcommand" <<<"$subcommands" || fail "example of no subcommand: lanterna $subcommand $words"
    for word in $words; do
        if [[ $word == -* ]]; then
            options_of "$subcommand" | grep -q -x -- "$word" || fail "lanterna $subcommand has no option $word"
        fi
    done
done <<<"$examples"

if command -v man >/dev/null; then
    MANWIDTH=80 man --warnings -l "$page" >"$WORK/page.txt" 2>"$WORK/warnings.txt" || fail "man cannot render the page"
    [[ ! -s $WORK/warnings.txt ]] || fail "man warns: $(cat "$WORK/warnings.txt")"
    grep -q "lanterna timeline" "$WORK/page.txt" || fail "the rendered page lacks the subcommands"
    grep -q "^EXIT STATUS" "$WORK/page.txt" || fail "the rendered page lacks EXIT STATUS"
fi
echo "lanterna.1 ($(wc -l <"$page") lines) names $(echo $subcommands | wc -w) subcommands and their options," \
     "exit codes $codes, $(echo "$installed" | wc -l) files and $(echo "$examples" | wc -l) examples"
