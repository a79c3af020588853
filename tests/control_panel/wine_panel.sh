#!/usr/bin/env bash
# The control panel under Wine with a display, x64 and (where this machine runs 32-bit
# programs) x86. Wine has no Ternix-32, so the panel comes up with the Information page
# alone; a second start ends at once and leaves the first as it is; WM_COMMAND 32803 from
# another process ends it. Then, with the prefix set to Windows XP x64 (no Core Audio: the
# endpoint search offers the ASIO page whether or not a device is there) and panel_probe
# holding a running driver's state in the status block, the panel shows the ASIO page
# with "RUNNING", the device name and the format line. Screenshots of both go to
# build/screenshots/panel_<arch>_information.png and panel_<arch>_asio.png.
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/wine-gui

title="Ternix-32 Audio Control Panel"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
expect() { [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"; }

if ! wine_gui_available; then
  echo "panel under Wine: skipped, this machine has no Xvfb or no Wine"
  exit 0
fi
for f in build/win64/bin/Ternix32ACPL.exe build/win64/bin/panel_probe.exe "$WINE_GUI_WINMSG"; do
  [ -f "$f" ] || { echo "panel under Wine: $f is not built"; exit 1; }
done

# texts ARCH: the panel's windows as panel_probe reads them from the desktop
texts() { wine_gui_wine "$1" "build/$2/bin/panel_probe.exe" texts "$title" | tr -d '\r'; }
# has_line TEXTS LINE
has_line() { grep -qxF "$2" <<<"$1"; }
# wait_gone SECONDS: waits for the panel's window to go
wait_gone() {
  local i
  for i in $(seq $(($1 * 10))); do
    wine_gui_msg find "$title" >/dev/null 2>&1 || return 0
    sleep 0.1
  done
  return 1
}

# Without a device: one tab, "Information"; a single instance; 32803 ends it.
without_device() {
  local arch=$1 build=$2
  wine_gui_start "$arch" "build/$build/bin/Ternix32ACPL.exe"
  local first=$WINE_GUI_PID
  if ! wine_gui_wait_window "$title" 60; then
    fail "$arch: the panel's window did not come up"
    wine_gui_wait_exit 5
    return
  fi
  sleep 1
  expect "$arch: tabs" "$(wine_gui_msg send --item 1000 "$title" 0x1304)" 1  # TCM_GETITEMCOUNT
  local shown
  shown=$(texts x64 win64)
  has_line "$shown" '2 -1 visible "No Device Available"' || fail "$arch: no Information page in:
$shown"
  wine_gui_shot "$title" "panel_${arch}_information"
  local hwnd
  hwnd=$(wine_gui_msg find "$title")

  # A second start brings the first forward and ends without a window of its own.
  wine_gui_start "$arch" "build/$build/bin/Ternix32ACPL.exe"
  wine_gui_wait_exit 20
  expect "$arch: the second start's exit code" "$WINE_GUI_EXIT" 0
  expect "$arch: the panel's window after a second start" "$(wine_gui_msg find "$title")" "$hwnd"

  wine_gui_msg post "$title" WM_COMMAND 32803 0
  WINE_GUI_PID=$first
  wine_gui_wait_exit 20
  expect "$arch: exit code after 32803" "$WINE_GUI_EXIT" 0
  wait_gone 10 || fail "$arch: the window is still there after 32803"
}

# Windows XP x64 and a running driver's block: the ASIO page with the driver's state.
with_running_driver() {
  local arch=$1 build=$2
  wine_gui_start "$arch" "build/$build/bin/panel_probe.exe" block 20
  local writer=$WINE_GUI_PID
  sleep 2
  wine_gui_start "$arch" "build/$build/bin/Ternix32ACPL.exe"
  local panel=$WINE_GUI_PID
  if ! wine_gui_wait_window "$title" 60; then
    fail "$arch: the panel's window did not come up on Windows XP x64"
  else
    sleep 2
    local shown
    shown=$(texts x64 win64)
    for line in '2 1032 visible "RUNNING"' '2 1033 visible "Ternix-32 USB Audio"' \
      '2 1040 visible "2 Channel, 24 bits, 48000 Hz, Buffer 5.3 ms"'; do
      has_line "$shown" "$line" || fail "$arch: no line '$line' in:
$shown"
    done
    expect "$arch: tabs on Windows XP x64" "$(wine_gui_msg send --item 1000 "$title" 0x1304)" 1
    wine_gui_shot "$title" "panel_${arch}_asio"
    wine_gui_msg post "$title" WM_COMMAND 32803 0
  fi
  WINE_GUI_PID=$panel
  wine_gui_wait_exit 20
  kill "$writer" 2>/dev/null
  wait "$writer" 2>/dev/null
}

wine_gui_begin || exit 1
version=$(wine_gui_wine x64 winecfg -v 2>/dev/null | tr -d '\r')
restore() { [ -n "$version" ] && wine_gui_wine x64 winecfg -v "$version" >/dev/null 2>&1; }
trap 'restore; wine_gui_end' EXIT

archs=(x64:win64)
if [ -f build/win32/bin/Ternix32ACPL.exe ] && [ -f build/win32/bin/panel_probe.exe ] && scripts/runs-x86; then
  archs+=(x86:win32)
elif ! scripts/runs-x86; then
  echo "panel under Wine (x86): not run, because this machine runs no 32-bit programs"
else
  fail "x86: build/win32/bin/Ternix32ACPL.exe or panel_probe.exe is not built"
fi

for pair in "${archs[@]}"; do without_device "${pair%%:*}" "${pair#*:}"; done
wine_gui_wine x64 winecfg -v winxp64 >/dev/null 2>&1
for pair in "${archs[@]}"; do with_running_driver "${pair%%:*}" "${pair#*:}"; done

[ "$failures" = 0 ] || { echo "panel under Wine: $failures failure(s)"; exit 1; }
echo "panel under Wine: Information without a device, one instance, 32803 ends it; the ASIO page of a running driver on Windows XP x64; screenshots in build/screenshots/"
