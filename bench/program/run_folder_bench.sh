#!/bin/sh
# The program with full folders and a long playlist: ORVN as built, on a dummy JACK server of
# its own, under a virtual display with a fresh HOME per run, in a private network and
# /dev/shm. Cases: the playlist, scene preset and EQ preset folders with 10 files each and
# with many (20,000 unless given), then no last playlist and a last playlist of many items
# (100,000 unless given; 1000000 shows a playlist of a million items, its file within the
# reader's cap). For each prints the time from the start to the first pong, then, over the
# seconds given, the program's CPU as a share of one core (and its message thread's), the
# round trips of ten pings a second (the longest is how long the message thread was held)
# and the program's resident set at the end. ORVN_BENCH_BASELINE names another ORVN
# binary (an older build) to measure in turn with this one; its rows end in "(baseline)".
# ORVN_BENCH_CASES lists the cases to run instead of all four, as "playlist 1000000" or
# "folders 10;playlist 0". It builds nothing.
# Usage: run_folder_bench.sh [build folder] [seconds per run] [files] [items]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/program_env.sh"
enter_private_namespace "$@"
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${2:-20}
files=${3:-20000}
items=${4:-100000}
program=$build/renderer/ORVN_artefacts/Release/ORVN
[ -x "$program" ] || program=$(find "$build/renderer/ORVN_artefacts" -type f -name ORVN -perm -u+x | head -n 1)
load=$build/bench/program/program_load
for needed in "$program" "$load"; do
    [ -x "$needed" ] || { echo "not built: $needed" >&2; exit 1; }
done
need_display_and_jack
pin=""

work=$(mktemp -d)
servers=""
pids=""
trap 'stop "$pids"; stop "$servers"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

start_display
start_jack orvn-folder-bench

echo "ORVN: $program"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $seconds s per run"
[ -z "${ORVN_BENCH_BASELINE:-}" ] || echo "baseline: $ORVN_BENCH_BASELINE"
variants="this"
[ -z "${ORVN_BENCH_BASELINE:-}" ] || variants="baseline this"
# Ends the program: SIGTERM, and SIGKILL when it has not quit within 30 s (a program
# swamped by its folders may never get to its quit).
end_program() {
    kill "$1" 2>/dev/null || true
    i=0
    while kill -0 "$1" 2>/dev/null && [ "$i" -lt 300 ]; do
        sleep 0.1
        i=$((i + 1))
    done
    if kill -0 "$1" 2>/dev/null; then
        echo "                 (it did not quit within 30 s of SIGTERM: killed)"
        kill -9 "$1" 2>/dev/null || true
    fi
    wait "$1" 2>/dev/null || true
}

status=0
cases=${ORVN_BENCH_CASES:-"folders 10;folders $files;playlist 0;playlist $items"}
old_ifs=$IFS
IFS=';'
set -f
set -- $cases
set +f
IFS=$old_ifs
for case in "$@"; do
    for variant in $variants; do
        set -- $case
        home="$work/home-$1-$2-$variant"
        mkdir -p "$home/.config"
        "$load" settings "$home/.config" >/dev/null
        if [ "$1" = folders ]; then
            "$load" folders "$home/.config" "$2"
        elif [ "$2" -gt 0 ]; then
            "$load" playlist "$home/.config" "$2"
        fi
        under_test=$program
        suffix=""
        if [ "$variant" = baseline ]; then
            under_test=$ORVN_BENCH_BASELINE
            suffix=" (baseline)"
        fi
        env HOME="$home" XDG_CONFIG_HOME="$home/.config" TZ=UTC "$under_test" >"$home/orvn.out" 2>&1 &
        orvn=$!
        pids="$orvn"
        line=$("$load" pings "$seconds" "$orvn" 2>&1) || status=1
        printf '%-16s %s%s\n' "$1 $2:" "$line" "$suffix"
        end_program "$orvn"
        pids=""
    done
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
exit "$status"
