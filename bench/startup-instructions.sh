#!/bin/bash
# Start-up instruction counts: runs Vireta and the baseline once each under
# valgrind's callgrind, under Xvfb on the xcb platform, ends each program once
# its window has mapped and gone idle, and prints the instructions executed
# before the event loop started (all of start-up up to show()) and in total.
# Unlike wall time, these counts repeat to within a few thousand instructions,
# so they show the effect of a change even on a busy machine.
#
#   bench/startup-instructions.sh [--build DIR] [--keep DIR] [PROGRAM...]
#
# Without PROGRAMs it counts build-bench/app/vireta and the baseline. The last
# line gives the first program's count before the event loop over the last
# program's. --keep leaves the callgrind files in DIR for callgrind_annotate.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
build="$here/../build-bench"
keep=""
programs=()
while [ $# -gt 0 ]; do
    case "$1" in
        --build) build="$2"; shift 2 ;;
        --keep) keep="$2"; shift 2 ;;
        -*) echo "unknown option: $1" >&2; exit 2 ;;
        *) programs+=("$1"); shift ;;
    esac
done
[ ${#programs[@]} -gt 0 ] || programs=("$build/app/vireta" "$build/bench/vireta_baseline")
watch="$build/bench/startwatch"
command -v valgrind >/dev/null || { echo "valgrind is needed (apt-get install valgrind)" >&2; exit 2; }
command -v callgrind_annotate >/dev/null || { echo "callgrind_annotate is needed" >&2; exit 2; }
[ -x "$watch" ] || { echo "missing $watch: build with -DVIRETA_BUILD_BENCH=ON first" >&2; exit 2; }

# shellcheck source=bench/session.sh
. "$here/session.sh"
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
    coproc WATCH { "$watch" --timeout 120 valgrind --tool=callgrind --callgrind-out-file="$out.%p" "$program"; }
    watcher=$WATCH_PID
    read -r line <&"${WATCH[0]}" || { echo "no window from $program" >&2; exit 1; }
    read -r pid _ <<<"$line"
    # The first frame is drawn after the map; let it finish before ending.
    sleep 3
    kill -TERM "$pid"
    wait "$watcher" || true
    mv "$out.$pid" "$out"
    total=$(callgrind_annotate "$out" 2>/dev/null | awk '/PROGRAM TOTALS/ { gsub(",", "", $1); print $1 }')
    loop=$(callgrind_annotate --inclusive=yes --threshold=100 "$out" 2>/dev/null |
        awk '!found && index($0, "???:QApplication::exec() [") { gsub(",", "", $1); print $1; found = 1 }')
    counts+=($((total - ${loop:-0})))
    printf '%-28s %16d %16d %16d\n' "$name" "${counts[-1]}" "${loop:-0}" "$total"
done
if [ ${#counts[@]} -ge 2 ]; then
    awk -v first="${counts[0]}" -v last="${counts[-1]}" -v a="$(basename "${programs[0]}")" -v b="$(basename "${programs[-1]}")" \
        'BEGIN { printf "ratio %s/%s, instructions before the event loop: %.3f\n", a, b, first / last }'
fi
[ -z "$keep" ] || { mkdir -p "$keep"; cp "$work"/out/*.callgrind "$keep"/; }
