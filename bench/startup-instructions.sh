#!/bin/bash
# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up cost against the baseline, both measured in one run and one X
# session: runs Vireta and the baseline once each under valgrind's callgrind,
# under Xvfb on the xcb platform, ends each program once its window has mapped
# and gone idle, and prints the instructions executed before the event loop
# started (all of start-up up to show()) and in total. Then it starts each
# program natively --runs times (alternating) and reads its peak resident
# memory (VmHWM) once the window has mapped and drawn its first frame.
# Unlike wall time, the instruction counts repeat to within a few thousand
# instructions and VmHWM to within about 0.5 %, so they show the effect of a
# change even on a busy machine.
#
#   bench/startup-instructions.sh [--build DIR] [--keep DIR] [--runs N] [PROGRAM...]
#
# Without PROGRAMs it measures build-bench/app/vireta and the baseline. The
# last lines give the first program's figures over the last program's.
# --keep leaves the callgrind files in DIR for callgrind_annotate; --runs 0
# skips the memory runs (default 7 each).
set -euo pipefail

# shellcheck source=bench/common.sh
. "$(dirname "$0")/common.sh"
keep=""
runs=7
programs=()
option() {
    case "$1" in
        --keep) keep="$2"; used=2 ;;
        -*) ;;
        *) programs+=("$1"); used=1 ;;
    esac
}
read_options "$@"
[ ${#programs[@]} -gt 0 ] || programs=("$build/app/vireta" "$build/bench/vireta_baseline")
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 2; }
command -v callgrind_annotate >/dev/null || { echo "callgrind_annotate is needed" >&2; exit 2; }
need_built "$watch"

# shellcheck source=scripts/session.sh
. "$here/../scripts/session.sh"
mkdir -p "$work/out"

printf '%-28s %16s %16s %16s\n' program before-loop event-loop total
counts=()
for program in "${programs[@]}"; do
    name="$(basename "$program")"
    out="$work/out/$name.callgrind"
    # %p: a child process (the session bus launcher that the toolkit tries)
    # would otherwise overwrite the program's own file.
    # Valgrind runs the program in the process that startwatch started, so
    # the window still names that process; child processes are not traced.
    # The first frame is drawn after the map; 3 s lets it finish before the
    # end.
    started=$(first_window 3 --timeout 120 valgrind --tool=callgrind --callgrind-out-file="$out.%p" "$program") || exit 1
    read -r pid _ <<<"$started"
    mv "$out.$pid" "$out"
    total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    loop=$(callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
        awk '!found && index($0, "???:QApplication::exec() [") { gsub(",", "", $1); print $1; found = 1 }')
    counts+=($((total - ${loop:-0})))
    printf '%-28s %16d %16d %16d\n' "$name" "${counts[-1]}" "${loop:-0}" "$total"
done
[ -z "$keep" ] || { mkdir -p "$keep"; cp "$work"/out/*.callgrind "$keep"/; }

# Peak memory of native starts, the programs taking turns.
peaks=()
if [ "$runs" -gt 0 ]; then
    for i in "${!programs[@]}"; do : > "$work/out/hwm.$i"; done
    for _ in $(seq "$runs"); do
        for i in "${!programs[@]}"; do
            started=$(first_window 0.5 "${programs[$i]}") || exit 1
            read -r _ _ _ hwm <<<"$started"
            echo "$hwm" >> "$work/out/hwm.$i"
        done
    done
    printf '\n%-28s %10s %10s %10s   (VmHWM kB, %d runs each)\n' program median min max "$runs"
    for i in "${!programs[@]}"; do
        read -r median low high < <(sort -n "$work/out/hwm.$i" |
            awk '{ v[NR] = $1 } END { print (NR % 2 ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2), v[1], v[NR] }')
        peaks+=("$median")
        printf '%-28s %10s %10s %10s\n' "$(basename "${programs[$i]}")" "$median" "$low" "$high"
    done
fi

if [ ${#counts[@]} -ge 2 ]; then
    a="$(basename "${programs[0]}")"
    b="$(basename "${programs[-1]}")"
    echo
    awk -v first="${counts[0]}" -v last="${counts[-1]}" -v a="$a" -v b="$b" \
        'BEGIN { printf "ratio %s/%s, instructions before the event loop: %.3f  (target <= 1.60)\n", a, b, first / last }'
    if [ ${#peaks[@]} -ge 2 ]; then
        awk -v first="${peaks[0]}" -v last="${peaks[-1]}" -v a="$a" -v b="$b" \
            'BEGIN { printf "ratio %s/%s, peak memory (VmHWM medians):    %.3f  (target <= 1.15)\n", a, b, first / last }'
    fi
fi
