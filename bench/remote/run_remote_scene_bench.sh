#!/bin/sh
# ORVNRemote's process CPU on its SCENE page while a stand-in renderer answers each of its
# scene requests (25 a second) with named sources that all moved: ORVNRemote as built, under
# a virtual display with a fresh HOME per run, in a private network. It builds nothing.
# Usage: run_remote_scene_bench.sh [build folder] [seconds per run] [runs] [sources]
# Prints the median over the runs of the remote's process CPU and of its message thread as
# shares of one core, and the scenes it asked for each second. ORVN_BENCH_CPUS (a taskset list
# such as "4-7") keeps the remote and the feed on those cores. ORVN_BENCH_BASELINE names another
# ORVNRemote binary (an older build) measured in turn with this one in every round, so that
# both meet the same load; its row ends in "(baseline)".
set -eu
if [ -z "${ORVN_BENCH_PRIVATE_NAMESPACE:-}" ]; then
    command -v unshare >/dev/null || { echo "unshare not found (util-linux)" >&2; exit 1; }
    ORVN_BENCH_PRIVATE_NAMESPACE=1 exec unshare -rn sh -c \
        'ip link set lo up && ip route add 239.0.0.0/8 dev lo && exec "$0" "$@"' "$0" "$@"
fi
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${2:-10}
runs=${3:-3}
sources=${4:-256}
warm_up=5
program=$(find "$build/remote/ORVNRemote_artefacts" -type f -name ORVNRemote -perm -u+x | head -n 1)
feed=$build/bench/remote/remote_scene_feed
for needed in "$program" "$feed"; do
    [ -x "$needed" ] || { echo "not built: $needed (cmake --build <build folder> --target benchmarks)" >&2; exit 1; }
done
command -v Xvfb >/dev/null || { echo "Xvfb not found: install xvfb (scripts/test-packages.txt)" >&2; exit 1; }
pin=""
if [ -n "${ORVN_BENCH_CPUS:-}" ]; then
    pin="taskset -c $ORVN_BENCH_CPUS"
fi

work=$(mktemp -d)
servers=""
pids=""
stop() {
    for pid in $1; do kill "$pid" 2>/dev/null || true; done
    for pid in $1; do wait "$pid" 2>/dev/null || true; done
}
trap 'stop "$pids"; stop "$servers"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

i=0
Xvfb -displayfd 3 -screen 0 1600x1000x24 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
servers=$!
while ! grep -q '[0-9]' "$work/display" 2>/dev/null; do
    i=$((i + 1))
    [ "$i" -le 100 ] || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    sleep 0.1
done
export DISPLAY=":$(cat "$work/display")"

echo "ORVNRemote: $program"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $sources sources, $seconds s per run after $warm_up s, $runs runs"
variants="this"
[ -z "${ORVN_BENCH_BASELINE:-}" ] || { variants="baseline this"; echo "baseline: $ORVN_BENCH_BASELINE"; }
round=1
while [ "$round" -le "$runs" ]; do
    for variant in $variants; do
        under_test=$program
        [ "$variant" = this ] || under_test=$ORVN_BENCH_BASELINE
        home="$work/home-$round-$variant"
        # The remote opens on its SCENE page.
        mkdir -p "$home/.config/ORVNRemote"
        printf '<PROPERTIES><VALUE name="main_window_active_tab" val="1"/></PROPERTIES>\n' \
            >"$home/.config/ORVNRemote/ORVNRemote.settings"
        env HOME="$home" XDG_CONFIG_HOME="$home/.config" TZ=UTC $pin "$under_test" >"$home/remote.log" 2>&1 &
        remote=$!
        pids=$remote
        $pin "$feed" "$sources" "$warm_up" "$seconds" "$remote" >>"$work/$variant.lines" 2>"$home/feed.log" &
        pids="$pids $!"
        wait $! || { echo "run $round ($variant) failed:" >&2; cat "$home/feed.log" >&2; tail -n 20 "$home/remote.log" >&2; }
        stop "$pids"
        pids=""
        rm -rf "$home"
    done
    round=$((round + 1))
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The median of field $1 ("name=value", the unit stripped) over the lines of file $2.
median_of() {
    awk -v key="$1" '{
        for (i = 1; i <= NF; ++i) { split ($i, kv, "="); if (kv[1] == key) { sub (/[%a-z_]*$/, "", kv[2]); v[++n] = kv[2] + 0 } }
    } END {
        if (n == 0) { print "-"; exit }
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        print v[int ((n + 1) / 2)]
    }' "$2"
}
for variant in $variants; do
    lines="$work/$variant.lines"
    label=""
    [ "$variant" = this ] || label=" (baseline)"
    if [ ! -s "$lines" ]; then
        echo "no run completed$label"
        continue
    fi
    printf 'scene_page sources=%s core_share=%s%% message_thread=%s%% scenes_per_s=%s (runs: %s)%s\n' "$sources" \
        "$(median_of core_share "$lines")" "$(median_of message_thread "$lines")" \
        "$(median_of scenes_per_s "$lines")" \
        "$(awk '{ for (i = 1; i <= NF; ++i) if ($i ~ /^core_share=/) { sub (/core_share=/, "", $i); printf " %s", $i } }' "$lines")" \
        "$label"
done
