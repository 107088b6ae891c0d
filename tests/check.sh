# check.sh: sourced by the shell tests: counts checks and reports the differences.
#   check WHAT EXPECTED ACTUAL      one check
#   check_summary                   "N passed, M failed", and the status of the whole test
#   new_work                        $work: a fresh folder, removed when the test ends
passed=0
failed=0

check() {
  if [ "$2" == "$3" ]; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    printf 'FAIL %s\n  expected: %q\n  actual:   %q\n' "$1" "$2" "$3"
  fi
}

check_summary() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

new_work() {
  work=$(mktemp -d)
  trap 'rm -rf "$work"' EXIT
}
