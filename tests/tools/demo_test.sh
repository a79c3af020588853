#!/usr/bin/env bash
# `make demo` end to end with short signals: it must end with 0, write the three WAV files,
# and, where the control panel is built, show the panel following the driver, the choices
# made on it, the endpoint's volume and mute, and the device going. Each signal plays
# 1.5 s, so that the panel's once-a-second poll sees every run.
#
#   demo_test.sh DEMO BUILD OUT     OUT receives the WAV files and the demo's output (demo.log)
set -uo pipefail
demo="$1"
build="$2"
out="$3"
mkdir -p "$out"
log="$out/demo.log"
DEMO_SECONDS=1.5 DEMO_OUT="$out/wav" DEMO_BUILD="$build" "$demo" >"$log" 2>&1
rc=$?
failures=0
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
[ "$rc" = 0 ] || fail "the demo ended with $rc"
for wav in sine-48000Hz-16bit-received sine-48000Hz-24bit-received dsd64-received-as-88200Hz-32bit; do
  [ -s "$out/wav/$wav.wav" ] || fail "no $wav.wav"
done
if [ -x "$build/control_panel/shell/Ternix32ACPL" ]; then
  # What the panel must have shown, in this order.
  expected=(
    'on show: Information; tray tip "Ternix32"'
    'tabs Playback|ASIO'
    'format line "2 Channel, 16 bits, 48000 Hz, Buffer 10.0 ms"'
    'preferred 24 bits (offered: 32 24 16), buffer 5 ms'
    'at 48000 Hz, ASIOSTInt24LSB, buffers of 240 frames (5.0 ms)'
    'format line "2 Channel, 24 bits, 48000 Hz, Buffer 5.0 ms"'
    '-> {"api":"get_status"}'
    '-> {"api":"set_asio_status"'
    'buffer 20 ms'
    'volume trackbars left 21 right 6'
    'mute on'
    'tray tip "N/A"'
    'Information page: "No Device Available"'
    'ending the control panel'
  )
  line=0
  for text in "${expected[@]}"; do
    found=$(tail -n +"$((line + 1))" "$log" | grep -n -F -m1 -- "$text" | cut -d: -f1)
    if [ -z "$found" ]; then
      fail "the demo did not show \"$text\" (after line $line)"
    else
      line=$((line + found))
    fi
  done
fi
# The panel it started is gone with its root folder.
root=$(sed -n 's/^demo: fresh root folder \(.*\) (removed at the end)$/\1/p' "$log")
[ -n "$root" ] && [ ! -e "$root" ] || fail "the root folder ${root:-(none)} is left behind"
if [ -n "$root" ] && pgrep -f "$root/" >/dev/null; then fail "a program of $root still runs"; fi
if [ "$failures" != 0 ]; then
  echo "--- what the demo printed:"
  cat "$log"
  exit 1
fi
echo "ok: the demo"
