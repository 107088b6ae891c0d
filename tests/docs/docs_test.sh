#!/usr/bin/env bash
# docs_test.sh: the command table of docs/commands.md, the man page and the completions say what
# mvdat's help says: the same commands, usage lines and options, and the built files are current.
#   docs_test.sh MVDAT MVDAT_DOCS BUILT_SHARE_DIR COMMANDS_PAGE
set -u
mvdat=$1
docs=$2
share=$3
commands_page=$4
here=$(cd "$(dirname "$0")" && pwd)
source "$here/../check.sh"

table_rows=$(awk '/^\| command \| options \| what it does \|$/ { getline; on = 1; next } on && /^$/ { exit } on' "$commands_page")
check "the command table of $commands_page is what the table of commands makes" "$("$docs" table)" "$table_rows"
for what in man:mvdat.1 bash:mvdat.bash zsh:_mvdat; do
  check "built $share/${what#*:} is current" "$("$docs" "${what%%:*}")" "$(cat "$share/${what#*:}")"
done
check "the man page renders without warnings" "" "$(MANWIDTH=200 man --warnings -l "$share/mvdat.1" 2>&1 >/dev/null)"
check "groff renders it without warnings" "" "$(groff -ww -man -Tutf8 "$share/mvdat.1" 2>&1 >/dev/null)"
check "the man page has its sections" \
  "NAME SYNOPSIS DESCRIPTION COMMANDS OPTIONS EXIT_STATUS ENVIRONMENT FILES EXAMPLES SEE_ALSO" \
  "$(sed -n 's/^\.SH //p' "$share/mvdat.1" | tr -d '"' | tr ' ' _ | xargs)"
root=$(cd "$(dirname "$commands_page")/.." && pwd)
check "the man page's date is that of the version in debian/changelog" \
  "$(date -u -d "$(dpkg-parsechangelog -l "$root/debian/changelog" -SDate)" +%F)" \
  "$(sed -n 's/^\.TH MVDAT 1 \([0-9-]*\) .*/\1/p' "$share/mvdat.1")"

page=$(MANWIDTH=400 man -l "$share/mvdat.1" 2>/dev/null | col -b)
# The lines of a section of the page, up to the next.
section() { awk -v name="$1" '$0 == name { on = 1; next } on && /^[^ \t]/ { exit } on' <<<"$page"; }
commands=$("$mvdat" help | awk '/^commands:/ { on = 1; next } on && /^$/ { exit } on { print $1 }')
check "mvdat help lists the commands" "list unpack cat repack create hash lookup guess names mount help version" "$(echo $commands)"
for command in $commands; do
  help=$("$mvdat" "$command" --help)
  check "mvdat help $command = mvdat $command --help" "$help" "$("$mvdat" help "$command")"
  check "the man page has an example of $command" "1" "$(section EXAMPLES | grep -cEm1 "^       mvdat $command( |$)")"
  usage=${help%%$'\n'*}
  usage=${usage#usage: }
  row_usage=${usage//|/\\|}  # a "|" stands escaped in the table
  check "$command: the command table's row has the usage line" "1" "$(grep -cF "| \`$row_usage\` |" <<<"$table_rows")"
  check "$command: the man page has the usage line" "1" "$(grep -cxF "   $usage" <<<"$page")"
  # Each option of the help, as "-o, --output DIR" or "--names FILE", in the man page and the command table.
  while read -r label; do
    check "$command: the man page has $label" "1" \
      "$(awk -v usage="   $usage" -v label="       $label" '$0 == usage { on = 1; next } on && (/^[^ \t]/ || /^   [^ \t]/) { exit }
        on && index($0, label) == 1 && substr($0, length(label) + 1, 1) ~ /^( |)$/ { n++ } END { print n + 0 }' <<<"$page")"
    long=$(grep -o -- '--[a-z-]*.*' <<<"$label")
    [ "$long" = "--help" ] || check "$command: the command table's row has $long" "1" \
      "$(grep -F "| \`$row_usage\` |" <<<"$table_rows" | grep -cF -- "--${long#--}\`")"
  done < <(sed -n '/^options:$/,$p' <<<"$help" | tail -n +2 | grep -E '^  (-[a-zA-Z], |    )--' | sed -E 's/^  +//; s/  .*//')
done

# Each exit status of the man page, as mvdat returns it: a run for each, and no status left out.
new_work
sample=$root/examples/sample.dat
statuses=$(section "EXIT STATUS" | sed -nE 's/^       ([0-9]+) .*/\1/p' | xargs)
check "the man page's exit statuses" "0 1 2 130 141 143" "$statuses"
# A run that waits for the output folder that another holds (flock, as a run holds it), ended by
# a signal once it says it waits: its status, and nothing written.
signalled_wait() {
  local held="$work/held-$1" line status run hold err
  mkdir "$held" && mkfifo "$held.in" "$held.ready" "$held.err"
  flock -x "$held" -c 'echo held; cat >/dev/null' <"$held.in" >"$held.ready" &
  exec {hold}>"$held.in"
  read -r line <"$held.ready"
  env --default-signal=INT "$mvdat" unpack "$sample" --names "$root/examples/FileNames.list" -o "$held" \
    2>"$held.err" >/dev/null &
  run=$!
  exec {err}<"$held.err"
  while read -r line <&"$err"; do [[ "$line" == *"Waiting for another run"* ]] && break; done
  kill -"$1" "$run"
  cat <&"$err" >/dev/null
  wait "$run"
  status=$?
  exec {err}<&- {hold}>&-
  wait
  echo "$status $(ls -A "$held" | wc -l)"
}
check "0: success" "0" "$("$mvdat" hash a >/dev/null; echo $?)"
check "1: an error" "1" "$("$mvdat" list "$work/missing.dat" 2>/dev/null; echo $?)"
check "2: a command line not understood" "2" "$("$mvdat" list --frobnicate "$sample" 2>/dev/null; echo $?)"
check "141: the reader went away" "141" "$(seq 300000 | "$mvdat" hash | head -1 >/dev/null; echo "${PIPESTATUS[1]}")"
check "130: Ctrl-C ends a wait, nothing written" "130 0" "$(signalled_wait INT)"
check "143: SIGTERM ends a wait, nothing written" "143 0" "$(signalled_wait TERM)"

# The bash completion, through bash-completion's helpers as an interactive shell has them: each
# word it offers on a line of its own, so that a word with a blank stays one.
completion() {
  (cd "$work" && bash -c 'source /usr/share/bash-completion/bash_completion; source "$1"; shift
    COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1)); COMP_LINE="$*"; COMP_POINT=${#COMP_LINE}
    _mvdat; printf "%s\n" "${COMPREPLY[@]}"' _ "$share/mvdat.bash" "$@")
}
new_work
mkdir "$work/out dir" "$work/folder"
touch "$work/my archive.dat" "$work/other.dat"
check "bash completes commands" "unpack" "$(completion mvdat unp)"
check "bash completes a command's options" "--output"$'\n'"--only"$'\n'"--overwrite" "$(completion mvdat unpack --o)"
check "bash completes the command after help" "guess" "$(completion mvdat help gu)"
check "bash completes a file name with a blank as one word" "my archive.dat" "$(completion mvdat list my)"
check "bash offers folders only for unpack -o" "folder"$'\n'"out dir" "$(completion mvdat unpack x.dat -o "" | sort)"
check "bash offers folders for --output=" "out dir" "$(completion mvdat unpack --output=ou)"
check "bash offers the file NEW for repack -o" "other.dat" "$(completion mvdat repack a b -o ot)"
check "bash offers the modes for --mode" "0 1 2 3 6" "$(completion mvdat hash --mode "" | xargs)"
check "bash offers no file for a number" "" "$(completion mvdat guess --jobs "")"
check "bash offers files after --" "other.dat" "$(completion mvdat list -- ot)"
check "the zsh completion is valid zsh" "" "$(zsh -n "$share/_mvdat" 2>&1)"
# zsh lists each long option with its whole help, as mvdat's help gives it: "--OPTION<TAB>TEXT".
help_texts() {
  "$mvdat" "$1" --help | awk '/^options:$/ { on = 1; next } !on { next }
    /^  (-[a-zA-Z], |    )--/ { if (name) print name "\t" text; sub(/^  (-[a-zA-Z], |    )/, ""); name = $1
      sub(/^[^ ]+( [A-Z\/]+)? +/, ""); text = $0; next }
    { sub(/^ +/, ""); text = text " " $0 } END { print name "\t" text }'
}
zsh_texts() {
  (cd "$work" && zsh -f "$here/zsh_listing.zsh" "$share" "mvdat $1 --") | tr -d '\r' |
    sed -nE 's/ +$//; s/^(--[a-z-]+) +-- (.*)$/\1\t\2/p'
}
for command in $commands; do
  # A command whose one option is --help gets it completed, not listed.
  [ "$(help_texts "$command" | wc -l)" -gt 1 ] || continue
  check "zsh lists the options of $command with their whole help" "$(help_texts "$command" | sort)" \
    "$(zsh_texts "$command" | sort)"
done
check "the zsh completion knows every command" "$(echo $commands)" \
  "$(sed -n "s/^    '\([a-z]*\):.*/\1/p" "$share/_mvdat" | xargs)"
check_summary
