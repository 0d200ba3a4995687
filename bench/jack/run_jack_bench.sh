#!/bin/sh
# Process CPU of the renderer's workloads inside a JACK client, against a dummy JACK server
# of its own at 48 kHz / 256 (no sound card, no real-time scheduling needed).
# Usage: run_jack_bench.sh <jack_render_client> [seconds per run] [runs] [workloads...]
# Prints, per workload, the median share of one core over the runs: the whole process, and
# the part spent inside the process callback; stops with the client's errors when a run
# fails. With JACK_BENCH_CPUS set (a taskset list such as "6" or "6,7"), the server and the
# client run on those cores only, away from the noise of other work on the machine.
set -eu
# The server runs in a /dev/shm of its own: JACK keeps one registry of eight server names
# per machine, shared with the user's own server.
if [ -z "${ORVN_BENCH_PRIVATE_SHM:-}" ]; then
    ORVN_BENCH_PRIVATE_SHM=1 exec unshare -rm sh -c 'mount -t tmpfs tmpfs /dev/shm && exec "$0" "$@"' "$0" "$@"
fi
client=$1
seconds=${2:-20}
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
workloads=${*:-copy-256x64 vbap copy-64x2 binaural-16 binaural-64}
pin=""
if [ -n "${JACK_BENCH_CPUS:-}" ]; then
    pin="taskset -c $JACK_BENCH_CPUS"
fi
command -v jackd >/dev/null || { echo "jackd not found: install jackd2 (scripts/install-deps.sh)" >&2; exit 1; }
export JACK_DEFAULT_SERVER="orvn-bench"
export JACK_NO_AUDIO_RESERVATION=1
errors=$(mktemp)
$pin jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -d dummy -r 48000 -p 256 -C 16 -P 16 >/dev/null 2>&1 &
server=$!
trap 'kill "$server" 2>/dev/null || true; rm -f "$errors"' EXIT INT TERM
jack_wait -w -t 10 >/dev/null 2>&1 || { echo "the JACK server did not start" >&2; exit 1; }
median() { sort -n | awk '{ v[NR] = $1 } END { print v[int((NR + 1) / 2)] }'; }
for workload in $workloads; do
    totals=""
    callbacks=""
    i=0
    while [ "$i" -lt "$runs" ]; do
        output=$($pin "$client" "$workload" "$seconds" 2>"$errors") ||
            { echo "$workload: the client failed" >&2; cat "$errors" >&2; exit 1; }
        line=$(printf '%s\n' "$output" | awk -v w="$workload" '$1 == w { print $2, $3 }')
        totals="$totals ${line% *}"
        callbacks="$callbacks ${line#* }"
        i=$((i + 1))
    done
    printf '%-12s median %s%% of one core, %s%% in the callback (runs:%s /%s)\n' "$workload" \
        "$(printf '%s\n' $totals | median)" "$(printf '%s\n' $callbacks | median)" "$totals" "$callbacks"
done
