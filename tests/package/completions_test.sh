#!/usr/bin/env bash
# The shell completions: bash, zsh and fish each load their file, and each offers exactly
# the options that the program's --help lists, with a command's own option only after it.
# Usage: completions_test.sh PROGRAM COMPLETIONS-FOLDER
set -uo pipefail
program=$1
folder=$2
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
expect() { # what, got, wanted
    if [ "$2" = "$3" ]; then echo "ok: $1"; else fail "$1: got '$2', wanted '$3'"; fi
}
sorted() { tr ' ' '\n' | sed '/^$/d' | sort | tr '\n' ' ' | sed 's/ $//'; }

# The long options of --help, but --help-all, which Qt adds and nobody types.
documented=$(QT_QPA_PLATFORM=offscreen "$program" --help | grep -oE -- '--[a-z][a-z-]*' |
    grep -vx -- '--help-all' | sort -u | tr '\n' ' ' | sed 's/ $//')
[ -n "$documented" ] || fail "no options in --help"

echo "== bash"
if [ ! -f /usr/share/bash-completion/bash_completion ]; then
    fail "bash-completion is not installed"
else
    bash_complete() { # the words typed before the cursor, then the word at the cursor
        bash --norc --noprofile -c '
            source /usr/share/bash-completion/bash_completion
            source "$1"; shift
            COMP_WORDS=(tovivpn "$@"); COMP_CWORD=$#
            complete -p tovivpn >/dev/null || exit 1
            _tovivpn; echo "${COMPREPLY[*]}"' bash "$folder/tovivpn.bash" "$@"
    }
    expect "bash: every option" "$(bash_complete -- '--' | sorted)" \
        "$(echo "$documented" | tr ' ' '\n' | grep -vx -- '--json\|--no-wait' | sorted)"
    expect "bash: a prefix" "$(bash_complete --st)" "--status"
    expect "bash: after --status" "$(bash_complete --status '')" "--json"
    expect "bash: after --connect" "$(bash_complete --connect '')" "--no-wait"
    expect "bash: after --quit" "$(bash_complete --quit '')" ""
fi

echo "== zsh"
if ! command -v zsh >/dev/null; then
    fail "zsh is not installed"
else
    zsh -n "$folder/_tovivpn" || fail "zsh: the file does not parse"
    loaded=$(HOME=$(mktemp -d) zsh -f -c '
        fpath=("$1" $fpath); autoload -Uz compinit; compinit -u -d "$HOME/.zcompdump"
        autoload +X _tovivpn && print -r -- "${_comps[tovivpn]}"' zsh "$folder" 2>&1)
    expect "zsh: compinit registers the function" "$loaded" "_tovivpn"
    offered=$(grep -oE -- "\\)--[a-z-]+\\[" "$folder/_tovivpn" | tr -d ')[' | sorted)
    expect "zsh: every option" "$offered" "$(echo "$documented" | grep -oE -- '--[a-z-]+' |
        grep -vx -- '--help\|--version' | sorted)"
fi

echo "== fish"
if ! command -v fish >/dev/null; then
    fail "fish is not installed"
else
    fish_complete() {
        HOME=$(mktemp -d) fish --no-config -c 'source $argv[1]; complete -C"tovivpn $argv[2]"' \
            "$folder/tovivpn.fish" "$1" | cut -f1 | sorted
    }
    expect "fish: every option" "$(fish_complete --)" \
        "$(echo "$documented" | tr ' ' '\n' | grep -vx -- '--json\|--no-wait' | sorted)"
    expect "fish: after --status" "$(fish_complete '--status --' | grep -o -- '--json')" "--json"
    expect "fish: no --connect after --status" \
        "$(fish_complete '--status --' | grep -o -- '--connect')" ""
fi

echo "$failures failures"
[ "$failures" -eq 0 ]
