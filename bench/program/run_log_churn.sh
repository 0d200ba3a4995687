#!/bin/sh
# The program's log under churn: ORVN as built, on a dummy JACK server of its own, under a
# virtual display with a fresh HOME, in a private network and /dev/shm, while the OSC source
# count is switched between 256 and 0 ten times a second and TCP connections to the link are
# opened and reset about 145 times a second. At the end prints the size of the newest log in
# the program's log folder and fails when it is past the cap of a log (10 MiB) or when the
# program stopped answering. It builds nothing.
# Usage: run_log_churn.sh [build folder] [seconds, 600 unless given]
set -eu
here=$(cd "$(dirname "$0")" && pwd)
. "$here/program_env.sh"
enter_private_namespace "$@"
build=$(cd "${1:-$here/../../build}" && pwd)
seconds=${2:-600}
cap=$((10 * 1024 * 1024))
program=$build/renderer/ORVN_artefacts/Release/ORVN
[ -x "$program" ] || program=$(find "$build/renderer/ORVN_artefacts" -type f -name ORVN -perm -u+x | head -n 1)
load=$build/bench/program/program_load
for needed in "$program" "$load"; do
    [ -x "$needed" ] || { echo "not built: $needed" >&2; exit 1; }
done
need_display_and_jack
pin="" # what start_jack runs the server under: no pinning here

work=$(mktemp -d)
servers=""
pids=""
trap 'stop "$pids"; stop "$servers"; rm -rf "$work"' EXIT
trap 'exit 130' INT TERM

start_display
start_jack orvn-log-churn

home="$work/home"
mkdir -p "$home/.config"
"$load" settings "$home/.config" >/dev/null
env HOME="$home" XDG_CONFIG_HOME="$home/.config" TZ=UTC "$program" >"$home/orvn.out" 2>&1 &
orvn=$!
pids="$orvn"
echo "ORVN: $program"
echo "load average before: $(cut -d' ' -f1-3 /proc/loadavg); $(nproc) cores; $seconds s of churn"

# The newest log's size in bytes; nothing when there is no log.
newest_log_size() {
    newest=$(ls -t "$home/.config/ORVN/Logs/"*.log 2>/dev/null | head -n 1)
    [ -z "$newest" ] || stat -c %s "$newest"
}

status=0
# In the background, so that a signal to this script is taken at once.
"$load" churn "$seconds" >"$work/churn.out" 2>"$work/churn.err" &
pids="$pids $!"
wait $! || status=1
cat "$work/churn.out" "$work/churn.err"
kill -0 "$orvn" 2>/dev/null || { echo "ORVN is no longer running" >&2; status=1; }
during=$(newest_log_size)
# SIGTERM quits as the quit command does; what the quit writes counts too.
stop "$pids"
pids=""
after=$(newest_log_size)
echo "load average after: $(cut -d' ' -f1-3 /proc/loadavg)"
if [ -z "$after" ]; then
    echo "no log in $home/.config/ORVN/Logs" >&2
    exit 1
fi
echo "newest log: ${during:-0} bytes at the end of the churn, $after bytes after quitting; cap $cap bytes"
if [ "$after" -gt "$cap" ]; then
    echo "the log is past its cap" >&2
    status=1
fi
[ "$status" -eq 0 ] || tail -n 20 "$home/orvn.out" >&2
exit "$status"
