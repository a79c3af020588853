#!/usr/bin/env bash
# The Windows builds' programs answer --help with their usage and exit code 0, as the Linux
# ones do (tests/tools/tools_help_test.sh).
set -uo pipefail
cd "$(dirname "$0")/../.."
failures=0
for program in build/win64/bin/asio_smoke_host.exe build/win64/bin/t32layout.exe; do
  out=$(scripts/wine-run "$program" --help 2>/dev/null)
  rc=$?
  out=$(echo "$out" | tr -d '\r')
  if [ "$rc" -ne 0 ] || ! echo "$out" | grep -q '^usage: '; then
    echo "FAIL: $(basename "$program") --help exits $rc and prints: $(echo "$out" | head -1)"
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] || exit 1
echo "tools help: the Windows programs answer --help with their usage"
