#!/bin/sh
# The whole program's CPU as a user runs it: ORVN as built, its window mapped on a virtual
# display of 1920x1080 (as scripts/run.sh gives it; ORVN_BENCH_SCREEN="1280x720" gives a smaller
# one, on which the window scales its layout down) and showing one page, on a dummy JACK
# server of its own at 48 kHz / 256 with noise on 64 inputs and a 64-speaker dome, with a
# fresh HOME per run, in a private network and /dev/shm. It builds nothing.
# ORVN_BENCH_SETUP=binaural runs the speaker setup a fresh install offers instead of the dome:
# two headphone outputs, every source rendered binaurally.
# Usage: run_program_bench.sh [build folder] [seconds per run] [runs] [modes...]
#   modes (see bench/program/Load_run.h): idle link link-listened osc-bundle osc-datagram
#   osc-bundle-listened osc-datagram-listened osc-still; the first five unless given.
# Pages: ORVN_BENCH_PAGES lists the pages shown (the stored active tab), of presets device
# scene speakers eq record player; unless given, idle runs on each of the seven and the
# other modes on presets (the page a fresh install shows).
# Runs go mode after mode, round after round, so that a change in the machine's load meets
# every mode alike. Prints per mode and page the median over the runs of ORVN's process CPU
# as a share of one core, and of its message thread and its audio thread (the JACK process
# callback's thread), then what the movers checked: positions lost in the program or at the
# listening plug-in (each must be 0) and the send-to-forward latency, and below each row the
# median share of each of ORVN's threads (those of one name summed). The OSC movers write
# their datagrams by hand on a plain socket, apart from the program's OSC code. Last comes the
# start-up row, over every run: exec to the first "/orvn/pong" (the JACK server already
# running, a fresh HOME) and the resident set 5 s after the exec. ORVN_BENCH_CPUS (a taskset
# list such as "4-7") keeps ORVN, the server and the movers on those cores.
# ORVN_BENCH_BASELINE names another ORVN binary (an older build) to measure in turn with this
# one, each mode, page and round running both, so that both meet the same load; its rows end
# in "(baseline)".
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/program_env.sh"
enter_private_namespace "$@"
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${2:-20}
runs=${3:-3}
shift $(($# < 3 ? $# : 3))
modes=${*:-idle link link-listened osc-bundle osc-datagram}
program=$build/renderer/ORVN_artefacts/Release/ORVN
[ -x "$program" ] || program=$(find "$build/renderer/ORVN_artefacts" -type f -name ORVN -perm -u+x | head -n 1)
load=$build/bench/program/program_load
for needed in "$program" "$load"; do
    [ -x "$needed" ] || { echo "not built: $needed (cmake --build <build folder> --target benchmarks)" >&2; exit 1; }
done
need_display_and_jack
setup=${ORVN_BENCH_SETUP:-dome}
case "$setup" in
    dome | binaural) ;;
    *) echo "ORVN_BENCH_SETUP: dome or binaural, not $setup" >&2; exit 2 ;;
esac
pin=""
if [ -n "${ORVN_BENCH_CPUS:-}" ]; then
    pin="taskset -c $ORVN_BENCH_CPUS"
fi

work=$(mktemp -d)
servers=""
pids=""
trap 'stop "$pids"; stop "$servers"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

start_display
start_jack orvn-program-bench

echo "ORVN: $program"
echo "speaker setup: $setup"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $seconds s per run, $runs runs per mode"
[ -z "${ORVN_BENCH_BASELINE:-}" ] || echo "baseline: $ORVN_BENCH_BASELINE"
variants="this"
[ -z "${ORVN_BENCH_BASELINE:-}" ] || variants="baseline this"
# The page's index in the window's tabs.
page_index() {
    case "$1" in
        presets) echo 0 ;; device) echo 1 ;; scene) echo 2 ;; speakers) echo 3 ;;
        eq) echo 4 ;; record) echo 5 ;; player) echo 6 ;;
        *) echo "unknown page $1" >&2; exit 2 ;;
    esac
}
pages_of() {
    if [ -n "${ORVN_BENCH_PAGES:-}" ]; then
        echo "$ORVN_BENCH_PAGES"
    elif [ "$1" = idle ]; then
        echo "presets device scene speakers eq record player"
    else
        echo presets
    fi
}
for mode in $modes; do
    for page in $(pages_of "$mode"); do page_index "$page" >/dev/null; done
done
round=1
while [ "$round" -le "$runs" ]; do
    for mode in $modes; do
     for page in $(pages_of "$mode"); do
      for variant in $variants; do
        if [ "$variant" = baseline ]; then
            under_test=$ORVN_BENCH_BASELINE
            suffix=".baseline"
        else
            under_test=$program
            suffix=""
        fi
        lines_of_run="$work/$mode.$page$suffix.lines"
        home="$work/home-$round-$mode-$page-$variant"
        mkdir -p "$home/.config"
        "$load" settings "$home/.config" "$(page_index "$page")" "$setup" >/dev/null
        exec_ns=$(date +%s%N)
        env HOME="$home" TZ=UTC $pin "$under_test" >"$home/orvn.log" 2>&1 &
        orvn=$!
        $pin "$load" startup "$orvn" "$exec_ns" >>"$work/startup$suffix.lines" 2>"$home/startup.log" &
        startup=$!
        # The program's client is "ORVN" in newer builds, "JUCEJack" in older ones.
        $pin "$load" noise 64 ORVN:in_,JUCEJack:in_ >"$home/noise.log" 2>&1 &
        noise=$!
        pids="$orvn $noise $startup"
        wait $startup || { echo "$mode, $page, run $round: no start-up row:" >&2; cat "$home/startup.log" >&2; }
        if wait_for_text "$home/noise.log" 60 linked; then
            # In the background, so that a signal to this script is taken at once.
            $pin "$load" move "$mode" "$seconds" "$orvn" >>"$lines_of_run" 2>"$home/move.log" &
            pids="$pids $!"
            wait $! ||
                { echo "$mode, $page, run $round failed:" >&2; cat "$home/move.log" >&2; tail -n 20 "$home/orvn.log" >&2; }
        else
            echo "$mode, $page, run $round: ORVN's inputs did not appear" >&2
            tail -n 20 "$home/orvn.log" >&2
        fi
        # SIGTERM quits as the quit command does; the next run starts from a fresh HOME.
        stop "$pids"
        pids=""
        rm -rf "$home"
      done
     done
    done
    round=$((round + 1))
done
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"

# The median of field $1 ("name=value", the value's unit stripped) over a mode's lines; "-" for none.
median_of() {
    awk -v key="$1" '{
        for (i = 2; i <= NF; ++i) { split ($i, kv, "="); if (kv[1] == key) { sub (/[%a-z_]*$/, "", kv[2]); v[++n] = kv[2] + 0 } }
    } END {
        if (n == 0) { print "-"; exit }
        for (i = 1; i <= n; ++i) for (j = i + 1; j <= n; ++j) if (v[j] < v[i]) { t = v[i]; v[i] = v[j]; v[j] = t }
        print v[int ((n + 1) / 2)]
    }' "$2"
}
# The largest value of field $1 over a mode's lines.
worst_of() {
    awk -v key="$1" 'BEGIN { w = "-" } {
        for (i = 2; i <= NF; ++i) { split ($i, kv, "="); if (kv[1] == key && (w == "-" || kv[2] + 0 > w)) w = kv[2] + 0 }
    } END { print w }' "$2"
}
for mode in $modes; do
 for page in $(pages_of "$mode"); do
  for variant in $variants; do
    lines="$work/$mode.$page.lines"
    label=""
    if [ "$variant" = baseline ]; then
        lines="$work/$mode.$page.baseline.lines"
        label=" (baseline)"
    fi
    if [ ! -s "$lines" ]; then
        printf '%-30s no run completed%s\n' "$mode/$page" "$label"
        continue
    fi
    printf '%-30s core_share=%s%% message_thread=%s%% audio_thread=%s%% (runs: %s)' "$mode/$page" \
        "$(median_of core_share "$lines")" "$(median_of message_thread "$lines")" \
        "$(median_of audio_thread "$lines")" \
        "$(awk '{ for (i = 2; i <= NF; ++i) if ($i ~ /^core_share=/) { sub (/core_share=/, "", $i); printf " %s", $i } }' "$lines")"
    if [ "$mode" != idle ] && [ "$mode" != osc-still ]; then
        printf ' lost_in_program=%s' "$(worst_of wrong_final_in_program "$lines")"
    fi
    case "$mode" in
        *listened) printf ' lost_at_plugin=%s latency_p50=%sms latency_p99=%sms' \
            "$(worst_of wrong_final_at_plugin "$lines")" "$(median_of latency_p50_ms "$lines")" \
            "$(median_of latency_p99_ms "$lines")" ;;
    esac
    printf '%s\n' "$label"
    # Per thread (those of one name summed), the median over the runs, busiest first.
    awk '{
        for (i = 2; i <= NF; ++i) if ($i ~ /^threads=/) {
            sub (/^threads=/, "", $i); n = split ($i, parts, ",")
            for (j = 1; j <= n; ++j) { split (parts[j], kv, ":"); v[kv[1], ++count[kv[1]]] = kv[2] + 0 }
        }
    } END {
        for (name in count) {
            c = count[name]
            for (i = 1; i <= c; ++i) for (j = i + 1; j <= c; ++j) if (v[name, j] < v[name, i]) { t = v[name, i]; v[name, i] = v[name, j]; v[name, j] = t }
            printf "%s %.2f\n", name, v[name, int ((c + 1) / 2)]
        }
    }' "$lines" | sort -k2,2nr | awk '$2 > 0 { printf "%s%s=%s%%", (n++ ? " " : "    threads: "), $1, $2 } END { if (n) printf "\n" }'
  done
 done
done
for variant in $variants; do
    lines="$work/startup.lines"
    label=""
    if [ "$variant" = baseline ]; then
        lines="$work/startup.baseline.lines"
        label=" (baseline)"
    fi
    [ -s "$lines" ] || { printf '%-30s no start-up row%s\n' start-up "$label"; continue; }
    printf '%-30s exec_to_pong=%ss rss_5s=%sMB (runs:%s)%s\n' start-up \
        "$(median_of exec_to_pong_s "$lines")" "$(median_of rss_5s_mb "$lines")" \
        "$(awk '{ for (i = 2; i <= NF; ++i) if ($i ~ /^exec_to_pong_s=/) { sub (/exec_to_pong_s=/, "", $i); printf " %ss", $i } }' "$lines")" \
        "$label"
done
