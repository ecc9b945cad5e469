# bash completion for tovivpn                                    -*- shell-script -*-

_tovivpn()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local commands="--connect --disconnect --status --show --quit"
    local word given=
    for word in "${COMP_WORDS[@]:1:COMP_CWORD-1}"; do
        case $word in
        --connect | --disconnect | --status | --show | --quit) given=$word ;;
        --help | -h | --version | -v) return ;;
        esac
    done
    local offered
    case $given in
    --connect) offered="--no-wait" ;;
    --status) offered="--json" ;;
    "") offered="$commands --minimized --help --version" ;;
    *) offered= ;;
    esac
    COMPREPLY=($(compgen -W "$offered" -- "$cur"))
} &&
    complete -F _tovivpn tovivpn

# ex: filetype=sh
