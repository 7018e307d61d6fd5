#!/usr/bin/env bash
# The installed manual page: share/man/man1/lanterna.1, for the version the
# installed command gives, with a section for every subcommand its --help
# lists, and man(1) renders it without a warning.
#
# Usage: man-page-test.sh BUILD_DIR
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
BUILD_DIR=$(realpath "$1")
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

if command -v man >/dev/null; then
    MANWIDTH=80 man --warnings -l "$page" >"$WORK/page.txt" 2>"$WORK/warnings.txt" || fail "man cannot render the page"
    [[ ! -s $WORK/warnings.txt ]] || fail "man warns: $(cat "$WORK/warnings.txt")"
    grep -q "lanterna timeline" "$WORK/page.txt" || fail "the rendered page lacks the subcommands"
fi
echo "lanterna.1 ($(wc -l <"$page") lines) names $(echo $subcommands | wc -w) subcommands and their options"
