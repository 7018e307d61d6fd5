#!/usr/bin/env bash
# The installed bash completion: it loads in a plain bash and registers
# _lanterna for lanterna; it offers exactly the subcommands and, for each,
# the options the installed command's --help lists; it completes an option
# from its start, effect names, show files, show scripts and folders.
#
# Usage: completion-test.sh BUILD_DIR
# SPDX-License-Identifier: GPL-3.0-or-later
set -euo pipefail
export LC_ALL=C
BUILD_DIR=$(realpath "$1")
. "$(dirname "$0")/install-lib.sh"
make_work_dir
install_build "$WORK/prefix"
lanterna=$WORK/prefix/bin/lanterna
script=$WORK/prefix/share/bash-completion/completions/lanterna
[[ -f $script ]] || fail "no share/bash-completion/completions/lanterna in the prefix"

# A folder to complete file names in.
mkdir -p "$WORK/files/pictures"
touch "$WORK/files/show.toml" "$WORK/files/SUNSET.EXE" "$WORK/files/old.exe" "$WORK/files/notes.txt"

# complete WORD...: what the completion offers for the command line WORD...
# (the last word the one being completed), sorted, one a line.
cat >"$WORK/complete.sh" <<'COMPLETE'
source "$1" || exit 1
shift
complete -p lanterna
COMP_WORDS=("$@")
COMP_CWORD=$(($# - 1))
COMPREPLY=()
_lanterna
printf '%s\n' "${COMPREPLY[@]}" | sort
COMPLETE
complete()
{
    (cd "$WORK/files" && bash --norc --noprofile "$WORK/complete.sh" "$script" "$@") >"$WORK/completed.txt" ||
        fail "the completion does not load or run: $(cat "$WORK/completed.txt")"
    grep -q -- '-F _lanterna lanterna' "$WORK/completed.txt" || fail "complete -p: $(head -n 1 "$WORK/completed.txt")"
    tail -n +2 "$WORK/completed.txt"
}
expect()   # expect "EXPECTED WORDS" WORD...
{
    local expected=$1 got
    shift
    got=$(complete "$@" | tr '\n' ' ' | sed 's/ $//')
    [[ $got == "$expected" ]] || fail "completing '$*': expected '$expected', got '$got'"
}

subcommands=$(list_subcommands "$lanterna" | sort | tr '\n' ' ' | sed 's/ $//')
expect "--help --version -h $subcommands" lanterna ""
expect "template timeline" lanterna t

for subcommand in $subcommands; do
    options=$( ("$lanterna" "$subcommand" --help | sed -n 's/^  \(-[-a-z,]*\).*/\1/p' | tr ',' '\n'
               echo) | grep . | sort | tr '\n' ' ' | sed 's/ $//')
    expect "$options" lanterna "$subcommand" -
done

expect "--headless --help" lanterna play --he
expect "--headless --help" lanterna --help play --he
expect "wipe-left wipe-right" lanterna build show.toml --effect-in wipe-
expect "random-columns random-rows random-rows-and-columns" lanterna build --effect random-

expect "pictures show.toml" lanterna build ""
expect "SUNSET.EXE old.exe pictures" lanterna info ""
expect "SUNSET.EXE" lanterna timeline --json S
expect "SUNSET.EXE" lanterna demo --template = S
expect "pictures" lanterna export SUNSET.EXE -o ""
expect "" lanterna play SUNSET.EXE --seed ""
echo "the completion offers $(echo $subcommands | wc -w) subcommands, their options, effect names and files"
