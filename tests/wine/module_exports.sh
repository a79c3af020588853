#!/usr/bin/env bash
# Every DLL of the Windows builds exports its entry points by their plain names. On x86 a
# stdcall function's symbol carries its argument size ("DllGetClassObject@12"), and a DLL
# that exports that form is not found by GetProcAddress, COM or RegSvr32, which ask for
# "DllGetClassObject". Reads the export tables only, so it runs whether or not this kernel
# can run 32-bit programs.
#
#   tests/wine/module_exports.sh [DLL...]   checks the named DLLs (default: all built ones)
set -uo pipefail
cd "$(dirname "$0")/../.."

# exports DLL: the DLL's export names, one a line (this objdump reads both architectures).
exports() {
  x86_64-w64-mingw32-objdump -p "$1" | sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed -n 's/^\s*\[ *[0-9]*\] //p'
}

if [ $# -gt 0 ]; then
  dlls=("$@")
else
  shopt -s nullglob
  dlls=(build/win64/bin/*.dll build/win32/bin/*.dll)
fi
if [ ${#dlls[@]} -eq 0 ]; then
  echo "module exports: no Windows DLL is built"
  exit 1
fi

failures=0
for dll in "${dlls[@]}"; do
  decorated=$(exports "$dll" | grep -E '@[0-9]+$|^@' || true)
  if [ -n "$decorated" ]; then
    echo "FAIL: $dll exports decorated names: $(echo $decorated)"
    failures=$((failures + 1))
  fi
done
[ "$failures" = 0 ] || exit 1
echo "module exports: ${#dlls[@]} DLLs export plain names only"
