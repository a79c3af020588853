#!/usr/bin/env bash
# Every program a user runs answers --help with its usage on standard output, nothing on
# standard error, and exit code 0.
#
#   tools_help_test.sh PROGRAM...
set -uo pipefail
errors=$(mktemp)
trap 'rm -f "$errors"' EXIT
failures=0
for program in "$@"; do
  name=$(basename "$program")
  out=$("$program" --help 2>"$errors" </dev/null)
  rc=$?
  if [ "$rc" -ne 0 ]; then
    echo "FAIL: $name --help exits $rc"
  elif ! echo "$out" | grep -qi "usage"; then
    echo "FAIL: $name --help prints no usage: $(echo "$out" | head -1)"
  elif [ -s "$errors" ]; then
    echo "FAIL: $name --help writes to standard error: $(head -1 "$errors")"
  else
    echo "ok: $name --help"
    continue
  fi
  failures=$((failures + 1))
done
[ "$failures" = 0 ]
