#!/usr/bin/env bash
# The package installer under Wine, in a fresh prefix (Wine reports a 64-bit Windows 7,
# version class 4): "Ternix32-Setup.exe /S" must leave the ASIO driver registered in both
# registry views (the package folder's x86 DLL and the x64 one), the log-on value pointing
# at the panel, the publisher certificate in the local machine's Root and TrustedPublisher
# stores (crypt32's registry stores), "CoInstallStatus" 80 and no "NewCert.cer" or
# "CertMgr.EXE" in the package folder. The uninstaller (run in place, so that its exit
# code, which says whether Drvkit's removal wrote "CoInstallStatus" 80, reaches us) must
# take the registration, the log-on value, the files and the package key away again.
#
# The package is built first when it is missing (scripts/make-package). The x86 DLL's
# registration needs Wine's 32-bit side; where the kernel cannot run 32-bit programs only
# the x64 view is checked, and the test says so.
set -uo pipefail
cd "$(dirname "$0")/../.."
setup=build/package/Ternix32-Setup.exe
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if [ ! -f build/win64/bin/Drvkit.exe ] || [ ! -f build/win64/bin/Ternix32ASIO.dll ] || [ ! -f build/win32/bin/Ternix32ASIO.dll ]; then
  echo "package install: skipped, Drvkit.exe or a driver DLL is not built"
  exit 0
fi
scripts/make-package >/dev/null || { echo "FAIL: the package could not be built"; exit 1; }

export WINEPREFIX="$PWD/build/wineprefix-package"
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml="
rm -rf "$WINEPREFIX"
mkdir -p "$WINEPREFIX"
wine=/usr/lib/wine/wine64
$wine wineboot -i >/dev/null 2>&1
wineserver -w
can32=0
/usr/lib/wine/wine --version >/dev/null 2>&1 && can32=1

q() { $wine reg query "$@" 2>/dev/null | tr -d '\r'; }
value() {  # value KEY NAME [VIEW]: the data of a value
  q "$1" /v "$2" ${3:+"$3"} | sed -n 's/^    .*    REG_[A-Z_]*    \(.*\)$/\1/p' | head -1
}
has_key() { $wine reg query "$1" ${2:+"$2"} >/dev/null 2>&1; }
folder='C:\Program Files\Ternix32'
unix_folder=$($wine winepath -u "$folder" 2>/dev/null | tr -d '\r')
thumb=$(sha1sum coinstaller/data/publisher_certificate.cer | cut -c1-40 | tr '[:lower:]' '[:upper:]')
certs='HKLM\Software\Microsoft\SystemCertificates'

cp "$setup" "$WINEPREFIX/drive_c/Ternix32-Setup.exe"
$wine 'C:\Ternix32-Setup.exe' /S
rc=$?
wineserver -w
[ $rc = 0 ] || fail "Ternix32-Setup.exe /S exited with $rc"

[ "$(value 'HKLM\SOFTWARE\HALVERON\Ternix32' CoInstallStatus)" = 0x50 ] || fail "CoInstallStatus is not 80 after the install"
[ -n "$(value 'HKLM\Software\ASIO\Ternix32' CLSID /reg:64)" ] || fail "the x64 driver is not registered (64-bit view)"
[ "$(value 'HKLM\Software\ASIO\Ternix32' Driver /reg:64)" = "$folder\\x64\\Ternix32ASIO.dll" ] ||
  fail "the 64-bit view's driver is '$(value 'HKLM\Software\ASIO\Ternix32' Driver /reg:64)'"
if [ $can32 = 1 ]; then
  [ "$(value 'HKLM\Software\ASIO\Ternix32' Driver /reg:32)" = "$folder\\Ternix32ASIO.dll" ] ||
    fail "the 32-bit view's driver is '$(value 'HKLM\Software\ASIO\Ternix32' Driver /reg:32)'"
else
  echo "package install: the x86 DLL's registration is not checked, this kernel runs no 32-bit programs"
fi
[ "$(value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' Ternix32ACPL)" = "$folder\\Ternix32ACPL.exe" ] ||
  fail "the Run value is '$(value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' Ternix32ACPL)'"
for store in Root TrustedPublisher; do
  has_key "$certs\\$store\\Certificates\\$thumb" || fail "the certificate is not in the local machine's $store store"
done
for f in NewCert.cer CertMgr.EXE; do
  [ ! -e "$unix_folder/$f" ] || fail "$f is still in the package folder"
done
[ -f "$unix_folder/x64/Ternix32ASIO.dll" ] && [ -f "$unix_folder/Drvkit.exe" ] || fail "the package folder is incomplete"

$wine "$folder\\Uninstall.exe" /S "_?=$folder"
rc=$?
wineserver -w
[ $rc = 0 ] || fail "the uninstaller exited with $rc (Drvkit /U did not write CoInstallStatus 80)"
has_key 'HKLM\Software\ASIO\Ternix32' /reg:64 && fail "the x64 registration is still there"
if [ $can32 = 1 ]; then has_key 'HKLM\Software\ASIO\Ternix32' /reg:32 && fail "the x86 registration is still there"; fi
[ -z "$(value 'HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion\Run' Ternix32ACPL)" ] || fail "the Run value is still there"
has_key 'HKLM\SOFTWARE\HALVERON\Ternix32' && fail "the package key is still there"
left=$(cd "$unix_folder" 2>/dev/null && find . -type f ! -name Uninstall.exe | sort | tr '\n' ' ')
[ -z "$left" ] || fail "files left in the package folder: $left"

if [ $failures -ne 0 ]; then
  echo "package install: $failures failures"
  exit 1
fi
echo "package install: installed and removed under Wine ($(stat -c %s "$setup") bytes installer)"
wineserver -k 2>/dev/null || true
wineserver -w 2>/dev/null || true
rm -rf "$WINEPREFIX" 2>/dev/null || true
