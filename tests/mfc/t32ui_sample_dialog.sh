#!/usr/bin/env bash
# The sample dialog program on Linux, driven by t32ui as a user would drive it: clicks on
# the radio group and the push-like check box, a combo item, a trackbar move, a tab, Enter
# and Escape, and an answer to its message box. The program's log and exit code tell what
# its handlers saw.
# usage: t32ui_sample_dialog.sh T32UI MFC_SAMPLE
set -uo pipefail
t32ui=$1 sample=$2
root=$(mktemp -d /tmp/t32root-XXXXXX)
export TERNIX32_ROOT=$root
title="Ternix MFC Sample"
failures=0
pid=""
fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}
cleanup() {
  [ -n "$pid" ] && kill "$pid" 2>/dev/null
  rm -rf "$root"
}
trap cleanup EXIT

# wait_line LOG LINE: waits up to 10 s for the program to log LINE
wait_line() {
  local i
  for i in $(seq 100); do
    grep -qxF "$2" "$1" 2>/dev/null && return 0
    sleep 0.1
  done
  fail "the log has no line '$2':"
  sed 's/^/    /' "$1"
  return 1
}
# finish LOG CODE: the program ends with CODE
finish() {
  local code=0 i
  for i in $(seq 100); do
    kill -0 "$pid" 2>/dev/null || break
    sleep 0.1
  done
  wait "$pid" || code=$?
  pid=""
  [ "$code" = "$2" ] || fail "exit code $code, expected $2"
}

log=$root/sample.log
"$sample" /log "$log" &
pid=$!
"$t32ui" wait ready 10 >/dev/null || fail "the dialog did not come up"
"$t32ui" show | grep -q "\"$title\" visible" || fail "t32ui does not show the dialog"
# ui ARGS...: one t32ui action, which must be carried out
ui() { "$t32ui" "$@" || fail "t32ui $* failed"; }
ui click 1002
wait_line "$log" "rate 48000"
ui click 1010
wait_line "$log" "mute 1"
ui select 1020 3
wait_line "$log" "buffer 3"
ui move 1030 70
ui select 1040 1
wait_line "$log" "tab 1"
grep -q "^vscroll .*level=70$" "$log" || fail "no trackbar move to 70 in the log"
ui key "$title" enter
finish "$log" 1
wait_line "$log" "ok rate=48000 mute=1 buffer=3 level=70 tab=1 address=127.0.0.1"
wait_line "$log" "result 1 main 0"

# The question first: the message box waits for t32ui's answer.
log=$root/ask.log
ui policy messagebox "ask 10000"
"$sample" /ask /log "$log" &
pid=$!
for i in $(seq 100); do
  "$t32ui" answer no 2>/dev/null && break
  sleep 0.1
done
wait_line "$log" "answer 7"
"$t32ui" wait ready 10 >/dev/null || fail "the dialog did not come up after the question"
ui key "$title" escape
finish "$log" 2
wait_line "$log" "cancel"

[ "$failures" = 0 ] || { echo "t32ui sample dialog: $failures failure(s)"; exit 1; }
echo "t32ui sample dialog: clicks, selections, a trackbar move, Enter, Escape and a message box answer reached the dialog"
