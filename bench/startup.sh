#!/bin/bash
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up benchmark: runs Vireta and the bare Qt baseline alternately under
# Xvfb on the xcb platform and reports, for each, the median and spread of the
# wall time from process start to the first mapped window and of the peak
# resident memory (VmHWM) once the window is up, with the ratios
# Vireta/baseline. The CPU time that the program had used when its window
# mapped is shown beside the wall time: it varies less on a busy machine.
#
#   bench/startup.sh [--runs N] [--warmup N] [--settle SECONDS] [--dark]
#                    [--build DIR] [--vireta PROGRAM] [--raw FILE]
#
# --build defaults to build-bench beside this folder, configured with
# -DVIRETA_BUILD_BENCH=ON -DCMAKE_BUILD_TYPE=Release. --vireta measures another
# build of the program against the same baseline (to try out a change).
# --dark starts Vireta with a stored dark preference. --raw writes every
# measurement as CSV.
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
runs=21
warmup=3
settle=0.5
dark=0
raw=""
vireta=""
option() {
    case "$1" in
        --warmup) warmup="$2"; used=2 ;;
        --settle) settle="$2"; used=2 ;;
        --dark) dark=1; used=1 ;;
        --raw) raw="$2"; used=2 ;;
        --vireta) vireta="$2"; used=2 ;;
    esac
}
read_options "$@"
if [ "$runs" -lt 15 ]; then
    echo "at least 15 runs each are needed for a useful median" >&2
    exit 2
fi

[ -n "$vireta" ] || vireta="$build/app/vireta"
baseline="$build/bench/vireta_baseline"
need_built "$vireta" "$baseline" "$watch"

# shellcheck source=scripts/session.sh
. "$here/../scripts/session.sh"
if [ "$dark" -eq 1 ]; then
    store_dark_preference
fi

echo "program,run,wall_ms,cpu_ms,vmhwm_kb" > "$work/raw.csv"
record() {
    local name="$1" program="$2" run="$3" ms cpu hwm
    read -r _ ms cpu hwm <<<"$(first_window "$settle" "$program")"
    echo "$name,$run,$ms,$cpu,$hwm" >> "$work/raw.csv"
}

for i in $(seq "$warmup"); do
    first_window "$settle" "$vireta" >/dev/null
    first_window "$settle" "$baseline" >/dev/null
done
# Alternate which program goes first, so neither always follows the other.
for i in $(seq "$runs"); do
    if [ $((i % 2)) -eq 1 ]; then
        record vireta "$vireta" "$i"
        record baseline "$baseline" "$i"
    else
        record baseline "$baseline" "$i"
        record vireta "$vireta" "$i"
    fi
done
[ -n "$raw" ] && cp "$work/raw.csv" "$raw"

# Median, quartiles and range of one column for one program.
stats() {
    local name="$1" column="$2"
    awk -F, -v name="$name" -v column="$column" 'NR > 1 && $1 == name { print $column }' "$work/raw.csv" |
        sort -g |
        awk '{ v[NR] = $1 }
             function q(p,   h, l) { h = (NR - 1) * p + 1; l = int(h); return v[l] + (h - l) * (v[l + 1 < NR ? l + 1 : NR] - v[l]) }
             END { printf "%.2f %.2f %.2f %.2f %.2f", q(0.5), q(0.25), q(0.75), v[1], v[NR] }'
}

theme=light
[ "$dark" -eq 1 ] && theme=dark
echo "Start-up under Xvfb, xcb platform, $runs runs each after $warmup warm-up runs each ($theme theme)"
printf '%-24s %10s %10s %10s %10s %10s\n' "" median q1 q3 min max
row() {
    local label="$1" name="$2" column="$3" values
    read -r -a values <<<"$(stats "$name" "$column")"
    printf '%-24s %10s %10s %10s %10s %10s\n' "$label" "${values[@]}"
}
row "vireta start, wall ms" vireta 3
row "baseline start, wall ms" baseline 3
row "vireta start, CPU ms" vireta 4
row "baseline start, CPU ms" baseline 4
row "vireta VmHWM, kB" vireta 5
row "baseline VmHWM, kB" baseline 5
median() { stats "$1" "$2" | cut -d' ' -f1; }
awk -v vt="$(median vireta 3)" -v bt="$(median baseline 3)" \
    -v vc="$(median vireta 4)" -v bc="$(median baseline 4)" \
    -v vm="$(median vireta 5)" -v bm="$(median baseline 5)" 'BEGIN {
    printf "ratio vireta/baseline, start-up wall time (medians): %.3f  (target <= 1.15)\n", vt / bt
    printf "ratio vireta/baseline, start-up CPU time (medians):  %.3f\n", vc / bc
    printf "ratio vireta/baseline, peak memory (medians):        %.3f  (target <= 1.15)\n", vm / bm
}'
