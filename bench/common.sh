# SPDX-FileCopyrightText: 2026 Orbelle <hello@orbelle.app>
# SPDX-License-Identifier: GPL-3.0-or-later
# shellcheck shell=bash
# Sourced by the start-up benchmarks, before their X session
# (scripts/session.sh): the options they share, the check that the build has
# what they run, and one start of a program to its first window.
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="$here/../build-bench"

# read_options ARG...: --build DIR and --runs N, which both benchmarks take,
# and the rest through the benchmark's own function option ARG..., which
# sets used to how many arguments it took (left 0: one it does not know).
read_options() {
    while [ $# -gt 0 ]; do
        # shellcheck disable=SC2034 # runs is the benchmark's, which reads it
        case "$1" in
            --build) build="$2"; shift 2 ;;
            --runs) runs="$2"; shift 2 ;;
            *)
                used=0
                option "$@"
                [ "$used" -gt 0 ] || { echo "unknown option: $1" >&2; exit 2; }
                shift "$used" ;;
        esac
    done
    watch="$build/bench/startwatch"
}

# need_built PROGRAM...: exits unless each is there to run.
need_built() {
    local program
    for program in "$@"; do
        if [ ! -x "$program" ]; then
            echo "missing $program: build with -DVIRETA_BUILD_BENCH=ON first" >&2
            exit 2
        fi
    done
}

# first_window SECONDS COMMAND...: starts COMMAND under startwatch (its own
# options first, if any), and once the window has mapped lets SECONDS pass,
# for the first frame to be drawn, before it reads the peak resident memory
# and ends the program. Prints "PID WALL_MS CPU_MS VMHWM_KB": the process
# whose window mapped, the wall and CPU time to the map, and that peak.
first_window() {
    local settle="$1" line pid ms cpu hwm watcher
    shift
    coproc WATCH { "$watch" "$@"; }
    watcher=$WATCH_PID
    if ! read -r line <&"${WATCH[0]}"; then
        wait "$watcher" || true
        echo "no window from ${*: -1}" >&2
        return 1
    fi
    read -r pid ms cpu <<<"$line"
    sleep "$settle"
    hwm=$(awk '/^VmHWM:/ { print $2 }' "/proc/$pid/status")
    kill -TERM "$pid"
    wait "$watcher" || true
    echo "$pid $ms $cpu $hwm"
}
