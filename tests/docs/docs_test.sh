#!/usr/bin/env bash
# docs_test.sh: the README's command table, the man page and the completions say what mvdat's
# help says: the same commands, usage lines and options, and the built files are current.
#   docs_test.sh MVDAT MVDAT_DOCS BUILT_SHARE_DIR README
set -u
mvdat=$1
docs=$2
share=$3
readme=$4
source "$(dirname "$0")/../check.sh"

readme_rows=$(awk '/^\| command \| options \| what it does \|$/ { getline; on = 1; next } on && /^$/ { exit } on' "$readme")
check "the README's table is what the table of commands makes" "$("$docs" readme)" "$readme_rows"
for what in man:mvdat.1 bash:mvdat.bash zsh:_mvdat; do
  check "built $share/${what#*:} is current" "$("$docs" "${what%%:*}")" "$(cat "$share/${what#*:}")"
done
check "the man page renders without warnings" "" "$(MANWIDTH=200 man --warnings -l "$share/mvdat.1" 2>&1 >/dev/null)"

page=$(MANWIDTH=400 man -l "$share/mvdat.1" 2>/dev/null | col -b)
commands=$("$mvdat" help | awk '/^commands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }')
check "mvdat help lists the commands" "list unpack repack hash lookup guess mount help version" "$(echo $commands)"
for command in $commands; do
  help=$("$mvdat" "$command" --help)
  check "mvdat help $command = mvdat $command --help" "$help" "$("$mvdat" help "$command")"
  usage=${help%%$'\n'*}
  usage=${usage#usage: }
  check "$command: the README row has the usage line" "1" "$(grep -cF "| \`$usage\` |" <<<"$readme_rows")"
  check "$command: the man page has the usage line" "1" "$(grep -cxF "   $usage" <<<"$page")"
  # Each option of the help, as "-o, --output DIR" or "--names FILE", in the man page and the README.
  while read -r label; do
    check "$command: the man page has $label" "1" \
      "$(awk -v usage="   $usage" -v label="       $label" '$0 == usage { on = 1; next } on && (/^[^ \t]/ || /^   [^ \t]/) { exit }
        on && index($0, label) == 1 && substr($0, length(label) + 1, 1) ~ /^( |)$/ { n++ } END { print n + 0 }' <<<"$page")"
    long=$(grep -o -- '--[a-z-]*.*' <<<"$label")
    [ "$long" = "--help" ] || check "$command: the README row has $long" "1" \
      "$(grep -F "| \`$usage\` |" <<<"$readme_rows" | grep -cF -- "--${long#--}\`")"
  done < <(sed -n '/^options:$/,$p' <<<"$help" | tail -n +2 | grep -E '^  (-[a-zA-Z], |    )--' | sed -E 's/^  +//; s/  .*//')
done

# The bash completion offers each command's options and the commands after "help".
completion() {
  bash -c 'source "$1"; shift; COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); _mvdat; echo "${COMPREPLY[*]}"' _ "$share/mvdat.bash" "$@"
}
check "bash completes commands" "unpack" "$(completion mvdat unp)"
check "bash completes a command's options" "--output --only --overwrite" "$(completion mvdat unpack --o)"
check "bash completes the command after help" "guess" "$(completion mvdat help gu)"
check "the zsh completion is valid zsh" "" "$(zsh -n "$share/_mvdat" 2>&1)"
check "the zsh completion knows every command" "$(echo $commands)" \
  "$(sed -n "s/^    '\([a-z]*\):.*/\1/p" "$share/_mvdat" | xargs)"
check_summary
