#!/usr/bin/env bash
# The real-time engine beside the machine's own floor, in one run: for an idle machine and
# then for both processors loaded by busy threads, first a bare thread waking every 2 ms
# (realtime_floor), then the driver streaming at 96000 Hz with 192-frame buffers against
# the emulated device on its real-time clock (bench_stream_realtime), each for
# T32_BENCH_SECONDS (default 60). Both run in the same scheduling class: the real-time one
# when T32_REALTIME=1 (as root), the normal one otherwise.
#
# Prints each program's own lines, then a summary per condition: the bare thread's
# wake-ups late by more than 2 ms and its worst lateness; the engine's underruns at the
# device (when the device reports them), buffer switches missed and late by a buffer or
# more, the median and 99th percentile from completion to buffer switch; and the ratio of
# the engine's late switches to the bare thread's late wake-ups (the goal is 1.5 or less).
set -euo pipefail
bench="$(cd "$(dirname "$0")" && pwd)"
# Run from the source tree, the programs are in the release build; installed beside them,
# they are here.
[ -x "$bench/realtime_floor" ] || bench="$bench/../build/release/bench"
seconds="${T32_BENCH_SECONDS:-60}"
class=normal
[ "${T32_REALTIME:-0}" = 1 ] && class=real-time

# The first number after "name" (name=N, "name N" or "name: N") in the text, or "-".
field() {
  local v
  v=$(printf '%s\n' "$2" | grep -oE "$1[=: ]+-?[0-9.]+" | head -1 | grep -oE -- '-?[0-9.]+$' || true)
  echo "${v:--}"
}

summary=()
for load in 0 "${T32_BENCH_LOAD_BUSY:-2}"; do
  what="idle"
  [ "$load" != 0 ] && what="$load busy threads"
  echo "== $what, $class class, $seconds s each"
  floor=$(T32_BENCH_LOAD=$load T32_BENCH_SECONDS=$seconds "$bench/realtime_floor")
  echo "$floor"
  engine=$(T32_BENCH_LOAD=$load T32_BENCH_SECONDS=$seconds "$bench/bench_stream_realtime")
  echo "$engine"
  bareLate=$(field late "$floor")
  bareWorst=$(field worst_us "$floor")
  switchLine=$(printf '%s\n' "$engine" | grep '^buffer switches' || true)
  latencyLine=$(printf '%s\n' "$engine" | grep '^completion to buffer switch' || true)
  missed=$(field missed "$switchLine")
  late=$(field 'a buffer or more late' "$switchLine")
  median=$(field median "$latencyLine")
  p99=$(field p99 "$latencyLine")
  underruns=$(field underruns "$(printf '%s\n' "$engine" | grep -i underrun || true)")
  ratio=$(awk -v a="$late" -v b="$bareLate" 'BEGIN { if (b > 0 && a != "-") printf "%.2f", a / b; else print "-" }')
  summary+=("$(printf '%-16s %10s %13s %10s %8s %6s %12s %12s %8s' "$what" "$bareLate" "$bareWorst" "$underruns" \
    "$missed" "$late" "$median" "$p99" "$ratio")")
done
echo "== summary ($class class, $seconds s each; times in us)"
printf '%-16s %10s %13s %10s %8s %6s %12s %12s %8s\n' condition bare-late bare-worst underruns missed late \
  median p99 late/bare
printf '%s\n' "${summary[@]}"
