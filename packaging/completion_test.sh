#!/usr/bin/env bash
# Tests the bash completion of brindleck-check against the program: it offers
# exactly the long options that --help lists, and completes option values and
# model files as it should.
# Usage: completion_test.sh BRINDLECK_CHECK COMPLETION_FILE
set -euo pipefail
checker=$(realpath "$1")
completion=$(realpath "$2")

# shellcheck source=brindleck-check.bash
source "$completion"
compopt() { :; }  # only bash itself may set the options of a running completion

# Completes the last of the words given, as typed after the program's name;
# prints the answers one a line, sorted.
complete_words() {
  COMP_WORDS=(brindleck-check "$@")
  COMP_CWORD=$#
  _brindleck_check
  [ "${#COMPREPLY[@]}" -eq 0 ] || printf '%s\n' "${COMPREPLY[@]}" | LC_ALL=C sort
}

failed=0

# 1. The long options, both ways.
listed=$("$checker" --help | grep -oE '(^|[^[:alnum:]-])--[[:alnum:]][[:alnum:]-]*' | sed 's/^[^-]*//' | LC_ALL=C sort -u)
offered=$(complete_words -- | grep -E '^--[[:alnum:]]' | sed 's/=$//' | LC_ALL=C sort -u)
if [ -z "$listed" ]; then
  echo "FAIL: no long option found in brindleck-check --help" >&2
  failed=1
fi
missing=$(LC_ALL=C comm -23 <(echo "$listed") <(echo "$offered"))
extra=$(LC_ALL=C comm -13 <(echo "$listed") <(echo "$offered"))
if [ -n "$missing" ]; then
  echo "FAIL: --help lists options the completion does not offer:" $missing >&2
  failed=1
fi
if [ -n "$extra" ]; then
  echo "FAIL: the completion offers options --help does not list:" $extra >&2
  failed=1
fi

# 2. Values and files, in a folder of our own.
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cd "$work"
mkdir folder
touch A.DML b.dml c.txt folder/d.dml -- -e.dml

# name | expected answers | words
cases=(
  "option prefix|--problems-only|--pro"
  "colour values after '='|always auto never|--color|="
  "colour values, '=' breaking words|always auto|--color|=|a"
  "colour values, '=' in the word|--color=always --color=auto|--color=a"
  "folder of --tree|folder|--tree|"
  "folder of --lists|folder|--lists|"
  "tree of --root|folder|--undo=j.txt|--root|"
  "file of --output|-e.dml A.DML b.dml c.txt folder|--output|"
  "model files and folders|-e.dml A.DML b.dml folder|"
  "models in a folder|folder/d.dml|folder/"
  "a dash word after --|-e.dml|--|-"
)
for entry in "${cases[@]}"; do
  IFS='|' read -r -a fields <<<"$entry|"
  name=${fields[0]}
  expected=${fields[1]}
  words=("${fields[@]:2}")
  # "a|" reads as one field; the trailing "|" added above keeps an empty last word.
  got=$(complete_words "${words[@]}" | tr '\n' ' ' | sed 's/ $//')
  if [ "$got" != "$expected" ]; then
    echo "FAIL: $name: expected [$expected], got [$got]" >&2
    failed=1
  fi
done

[ "$failed" -eq 0 ] && echo "bash completion matches brindleck-check --help (${listed//$'\n'/ })"
exit "$failed"
