# bash completion of the lanterna command: its subcommands, their options,
# effect names, and file arguments (show scripts and folders for build,
# folders for init and show files for its --from, show files for the others).  Installed as share/bash-completion/completions/lanterna; from
# a checkout: source src/lanterna/completion/lanterna.bash
#
# tests/install/completion-test.sh checks these lists against the command's
# --help: a new subcommand or option goes here too.
# tests/lanterna/name_lists_test.cpp checks the effects against the table of
# src/display/effect_table.h.
# SPDX-License-Identifier: GPL-3.0-or-later

# The subcommands, as the command's table lists them (src/lanterna/commands.h),
# in its order, help last; tests/lanterna/command_test.cpp checks the line.
_lanterna_subcommands="build init play timeline info check export demo template help"

_lanterna_effects="cut fade wipe-left wipe-right sweep-up sweep-down box-in random-columns random-rows
random-rows-and-columns dissolve-13 dissolve-23"

# The options of subcommand $1.
_lanterna_options()
{
    case $1 in
        info) echo "--json" ;;
        demo) echo "-o --output --force --template -q --quiet -v --verbose" ;;
        play) echo "--headless --trace --force --cycles --keys --clock --memory --seed --max-seconds --spin-ns" \
                   "--dosbox-cycles --cpu-mhz --display" \
                   "--dos-folder --integer --square-pixels --fullscreen --window-size --no-hold" ;;
        timeline) echo "--cycles --json --keys --clock --seed --spin-ns --dosbox-cycles --cpu-mhz --memory" \
                       "--max-seconds --display --dos-folder" ;;
        build) echo "-o --output --html --force --threads -q --quiet -v --verbose --duration --effect-in --effect-out" \
                    "--fit --keep-palette --no-script --strict" ;;
        init) echo "-o --output --from --force" ;;
        export) echo "-o --output --gif --html --studio --title --video --crf --cycles --scale --square-pixels --seed" \
                     "--dosbox-cycles --cpu-mhz --spin-ns --force -q --quiet -v --verbose" ;;
        help) ;;
        check) ;;
        template) echo "-o --output --force" ;;
    esac
    echo "-h --help"
}

# COMPREPLY: the files and folders that start with $1, the files only when
# they match the glob $2 (any case).
_lanterna_files()
{
    local cur=$1 pattern=$2 IFS=$'\n'
    compopt -o filenames 2>/dev/null
    if [[ -z $pattern ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
        return
    fi
    local nocase
    nocase=$(shopt -p nocaseglob nocasematch)
    shopt -s nocasematch
    local name
    COMPREPLY=()
    for name in $(compgen -f -- "$cur"); do
        if [[ -d $name || $name == $pattern ]]; then
            COMPREPLY+=("$name")
        fi
    done
    eval "$nocase"
}

_lanterna_folders()
{
    local IFS=$'\n'
    compopt -o filenames 2>/dev/null
    COMPREPLY=($(compgen -d -- "$1"))
}

_lanterna()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    # --option=value: bash splits it at the "="
    if [[ $cur == "=" ]]; then
        cur=""
    elif [[ $prev == "=" && $COMP_CWORD -ge 2 ]]; then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi
    COMPREPLY=()

    # The subcommand: the first word that is neither an option nor its value.
    local i subcommand=""
    for ((i = 1; i < COMP_CWORD; i++)); do
        case ${COMP_WORDS[i]} in
            -*) ;;
            *)
                subcommand=${COMP_WORDS[i]}
                break
                ;;
        esac
    done
    if [[ -z $subcommand ]]; then
        COMPREPLY=($(compgen -W "$_lanterna_subcommands -h --help --version" -- "$cur"))
        return
    fi

    # The value of an option.
    case $prev in
        --effect | --effect-*)
            COMPREPLY=($(compgen -W "$_lanterna_effects" -- "$cur"))
            return
            ;;
        -o | --output)
            if [[ $subcommand == export ]]; then
                _lanterna_folders "$cur"
            elif [[ $subcommand == init ]]; then
                _lanterna_files "$cur" "*.toml"
            else
                _lanterna_files "$cur" "*.exe"
            fi
            return
            ;;
        --template | --from) _lanterna_files "$cur" "*.exe"; return ;;
        --fit) COMPREPLY=($(compgen -W "letterbox fill stretch" -- "$cur")); return ;;
        --dos-folder) _lanterna_folders "$cur"; return ;;
        --trace) _lanterna_files "$cur" "*.jsonl"; return ;;
        --gif) _lanterna_files "$cur" "*.gif"; return ;;
        --video) _lanterna_files "$cur" "*.@(mp4|webm|mkv)"; return ;;
        --display) COMPREPLY=($(compgen -W "vga ega cga hercules" -- "$cur")); return ;;
        --html | --studio) _lanterna_files "$cur" "*.html"; return ;;
        --threads | --duration | --scale | --seed | --cycles | --crf | --keys | --clock | --memory | --max-seconds | \
            --spin-ns | --dosbox-cycles | --cpu-mhz | --window-size | --title)
            return
            ;;
    esac

    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$(_lanterna_options "$subcommand")" -- "$cur"))
        return
    fi
    case $subcommand in
        help) COMPREPLY=($(compgen -W "${_lanterna_subcommands% help}" -- "$cur")) ;;
        build) _lanterna_files "$cur" "*.toml" ;;
        init) _lanterna_folders "$cur" ;;
        info | play | timeline | export | check) _lanterna_files "$cur" "*.exe" ;;
    esac
}

complete -F _lanterna lanterna
