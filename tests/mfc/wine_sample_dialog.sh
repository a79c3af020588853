#!/usr/bin/env bash
# The sample dialog program under Wine with a display: Wine's real user32 and comctl32
# run the MFC stand-in. The program is started, screenshots go to build/screenshots/,
# winmsg drives it from another process with the messages Windows itself delivers
# (clicks, a combo selection, a trackbar move, a tab change, an address, a private
# message, a command, the help command, a device change, Enter and Escape), and its log
# and exit code tell what its handlers saw. The x86 program runs too where the kernel can
# run 32-bit programs.
set -uo pipefail
cd "$(dirname "$0")/../.."
source scripts/wine-gui

title="Ternix MFC Sample"
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

if ! wine_gui_available; then
  echo "mfc sample dialog: skipped, this machine has no Xvfb or no Wine"
  exit 0
fi
for exe in build/win64/bin/mfc_sample.exe "$WINE_GUI_WINMSG"; do
  [ -f "$exe" ] || { echo "mfc sample dialog: $exe is not built"; exit 1; }
done

# expect WHAT GOT WANTED
expect() { [ "$2" = "$3" ] || fail "$1: got '$2', expected '$3'"; }
# expect_line ARCH LOG LINE: the program logged LINE
expect_line() { grep -qxF "$3" "$2" || fail "$1: the log has no line '$3'"; }
# wait_line LOG LINE: waits up to 10 s for the program to log LINE
wait_line() {
  local i
  for i in $(seq 100); do
    grep -qxF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  return 1
}

# start ARCH EXE LOG [ARGS]: starts the program logging to LOG
start() {
  local arch=$1 exe=$2 log=$3
  shift 3
  rm -f "$log"
  local winlog
  winlog=$(wine_gui_wine x64 winepath -w "$log" | tr -d '\r')
  wine_gui_start "$arch" "$exe" "$@" /log "$winlog"
}

# The whole round on the x64 program: every control and every kind of message map entry.
drive_all() {
  local arch=$1 exe=$2 log=$PWD/build/mfc_sample_$1.log
  start "$arch" "$exe" "$log"
  if ! wine_gui_wait_window "$title" 30 || ! wait_line "$log" "timer 7"; then
    fail "$arch: the dialog did not come up and start its timer"
    wine_gui_wait_exit 5
    return
  fi
  wine_gui_shot "$title" "mfc_sample_$arch"

  m() { wine_gui_msg "$@"; }
  expect "$arch: private message result" "$(m send "$title" WM_APP+5 3 4)" 7
  m post "$title" WM_COMMAND 32801 0
  m post --item 1002 "$title" BM_CLICK
  m post --item 1010 "$title" BM_CLICK
  m send --item 1020 "$title" CB_SETCURSEL 3 >/dev/null
  m post "$title" WM_COMMAND 1020:CBN_SELCHANGE @1020
  m send --item 1030 "$title" TBM_SETPOS 1 70 >/dev/null
  m post "$title" WM_VSCROLL SB_THUMBPOSITION:70 @1030
  m send --item 1040 "$title" TCM_SETCURFOCUS 1 >/dev/null
  m send --item 1050 "$title" IPM_SETADDRESS 0 192.168.1.20 >/dev/null
  expect "$arch: device change result" "$(m send "$title" WM_DEVICECHANGE DBT_DEVNODES_CHANGED 0)" 1
  m post "$title" WM_COMMAND ID_HELP 0
  wait_line "$log" "help 3" || fail "$arch: the help command did not reach the application object"

  # The automatic radio group moved its check; the push-like box stays pressed.
  expect "$arch: 44100 Hz check" "$(m send --item 1001 "$title" BM_GETCHECK)" 0
  expect "$arch: 48000 Hz check" "$(m send --item 1002 "$title" BM_GETCHECK)" 1
  expect "$arch: Mute check" "$(m send --item 1010 "$title" BM_GETCHECK)" 1
  expect "$arch: status text" "$(m text --item 1060 "$title")" ready
  wine_gui_shot "$title" "mfc_sample_${arch}_changed"

  # Enter on a control that does not want it is the default button, OK.
  m post --item 1001 "$title" WM_KEYDOWN VK_RETURN
  wine_gui_wait_exit 20
  expect "$arch: exit code after Enter" "$WINE_GUI_EXIT" 1
  local line
  for line in "app mfc_sample registry Ternix Samples" init paint "message 3 4" command \
    "rate 48000" "mute 1" "buffer 3" "vscroll code=4 pos=70 level=70" "tab 1" \
    "devicechange 0x0007 type -1" "help 3" \
    "ok rate=48000 mute=1 buffer=3 level=70 tab=1 address=192.168.1.20" destroy "result 1 main 0"; do
    expect_line "$arch" "$log" "$line"
  done
}

# A message box first (AfxMessageBox, titled with the program's name), then Escape.
drive_ask_and_escape() {
  local arch=$1 exe=$2 log=$PWD/build/mfc_sample_$1_ask.log
  start "$arch" "$exe" "$log" /ask
  if ! wine_gui_wait_window mfc_sample 30; then
    fail "$arch: no message box titled mfc_sample"
    wine_gui_wait_exit 5
    return
  fi
  sleep 0.5
  wine_gui_shot mfc_sample "mfc_sample_${arch}_question"
  wine_gui_msg post mfc_sample WM_COMMAND IDNO 0
  if ! wine_gui_wait_window "$title" 30 || ! wait_line "$log" "timer 7"; then
    fail "$arch: the dialog did not come up after the question"
  fi
  wine_gui_msg post --item 1001 "$title" WM_KEYDOWN VK_ESCAPE
  wine_gui_wait_exit 20
  expect "$arch: exit code after Escape" "$WINE_GUI_EXIT" 2
  expect_line "$arch" "$log" "answer 7"
  expect_line "$arch" "$log" cancel
  expect_line "$arch" "$log" "result 2 main 0"
}

wine_gui_begin || exit 1
drive_all x64 build/win64/bin/mfc_sample.exe
drive_ask_and_escape x64 build/win64/bin/mfc_sample.exe
if [ ! -f build/win32/bin/mfc_sample.exe ]; then
  fail "x86: build/win32/bin/mfc_sample.exe is not built"
elif /usr/lib/wine/wine --version >/dev/null 2>&1; then
  drive_all x86 build/win32/bin/mfc_sample.exe
else
  echo "mfc sample dialog (x86): built; not run, because this kernel runs no 32-bit programs"
fi
wine_gui_end

[ "$failures" = 0 ] || { echo "mfc sample dialog: $failures failure(s)"; exit 1; }
echo "mfc sample dialog: driven under Wine with a display; screenshots in build/screenshots/"
