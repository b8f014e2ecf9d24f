# bash completion for brindleck-check                      -*- shell-script -*-
# The long options are those `brindleck-check --help` lists; a test keeps the
# two lists alike.

_brindleck_check()
{
    local cur=${COMP_WORDS[COMP_CWORD]}
    local prev=${COMP_WORDS[COMP_CWORD - 1]}
    local option='' prefix='' i
    COMPREPLY=()

    # After "--" every word is a model file.
    for ((i = 1; i < COMP_CWORD; i++)); do
        if [[ ${COMP_WORDS[i]} == -- ]]; then
            option=--
            break
        fi
    done

    # The option whose value is being typed. "--color=al" arrives as
    # "--color" "=" "al" while "=" breaks words, as one word otherwise.
    if [[ -z $option ]]; then
        if [[ $cur == = && $prev == --* ]]; then
            option=$prev
            cur=''
        elif [[ $prev == = && $COMP_CWORD -ge 2 && ${COMP_WORDS[COMP_CWORD - 2]} == --* ]]; then
            option=${COMP_WORDS[COMP_CWORD - 2]}
        elif [[ $cur == --*=* ]]; then
            option=${cur%%=*}
            prefix=${cur%%=*}=
            cur=${cur#*=}
        else
            case $prev in
                --folder | --tree | --lists | -o | --output | --json | --junit | --markdown | --fail-on | --ignore | --max-annotations | \
                    --undo | --root | --palette | --backup-dir | --use) option=$prev ;;
            esac
        fi
    fi

    case $option in
        --folder | --tree | --lists | --backup-dir | --root)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -d -- "$cur")
            ;;
        -o | --output | --json | --junit | --markdown | --undo | --palette | --use)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -f -- "$cur")
            ;;
        --color | --colour)
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -W 'auto always never' -- "$cur")
            ;;
        --fail-on)
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -W 'error warning never' -- "$cur")
            ;;
        --ignore)
            # The codes after the last comma.
            prefix+=${cur%"${cur##*,}"}
            mapfile -t COMPREPLY < <(compgen -P "$prefix" -W 'missing-bitmap invalid-bitmap no-dts no-dml
                dts-mismatch unreadable-model unreadable-folder in-volume-list found-as-other-case' -- "${cur##*,}")
            ;;
        *)
            if [[ $option != -- && $cur == -* ]]; then
                mapfile -t COMPREPLY < <(compgen -W '--folder --tree --problems-only --mapped-defaults
                    --lists -o --output --color= --colour= --explain --orphans --summary --json
                    --fail-on --ignore --github --max-annotations --junit --markdown --fix --apply
                    --undo --root --palette --no-dither --backup-dir --use -h --help -V --version --' -- "$cur")
                [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
            else
                # Model files, and folders on the way to them.
                compopt -o filenames 2>/dev/null
                mapfile -t COMPREPLY < <(compgen -d -- "$cur"; compgen -f -X '!*.[dD][mM][lL]' -- "$cur")
            fi
            ;;
    esac
} && complete -F _brindleck_check brindleck-check
