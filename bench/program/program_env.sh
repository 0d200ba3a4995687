# Sourced (sh) by the scripts that run the built ORVN for a measurement: a private network
# and /dev/shm, a virtual display and a dummy JACK server, and the waiting and stopping of
# what they start. The caller sets $work (a scratch folder), $servers and $pin.

# Runs the calling script again, with its arguments, in a private user, network and mount
# namespace with its own /dev/shm and loopback (multicast routed to it), unless it runs in
# one already.
enter_private_namespace() {
    [ -z "${ORVN_BENCH_PRIVATE_NAMESPACE:-}" ] || return 0
    command -v unshare >/dev/null || { echo "unshare not found (util-linux)" >&2; exit 1; }
    ORVN_BENCH_PRIVATE_NAMESPACE=1 exec unshare -rnm sh -c \
        'mount -t tmpfs tmpfs /dev/shm && ip link set lo up && ip route add 239.0.0.0/8 dev lo && exec "$0" "$@"' \
        "$0" "$@"
}

need_display_and_jack() {
    for tool in jackd jack_wait Xvfb; do
        command -v "$tool" >/dev/null || { echo "$tool not found: install jackd2 and xvfb (scripts/test-packages.txt)" >&2; exit 1; }
    done
}

# Ends the processes listed in $1, and waits for them.
stop() {
    for pid in $1; do kill "$pid" 2>/dev/null || true; done
    for pid in $1; do wait "$pid" 2>/dev/null || true; done
}

# Waits up to $2 seconds for the file $1 to hold the text $3.
wait_for_text() {
    i=0
    while ! grep -q "$3" "$1" 2>/dev/null; do
        i=$((i + 1))
        [ "$i" -le $(($2 * 10)) ] || return 1
        sleep 0.1
    done
}

# A virtual display for the program's window, of the size scripts/run.sh gives its own unless
# ORVN_BENCH_SCREEN names another ("1280x720": a laptop's screen, where the window scales its
# layout down to about 0.75): exports DISPLAY.
start_display() {
    Xvfb -displayfd 3 -screen 0 "${ORVN_BENCH_SCREEN:-1920x1080}x24" -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
    servers="$servers $!"
    wait_for_text "$work/display" 10 '[0-9]' || { echo "Xvfb did not start" >&2; cat "$work/xvfb.log" >&2; exit 1; }
    export DISPLAY=":$(cat "$work/display")"
}

# A dummy JACK server named $1 at 48 kHz / 256 with 64 inputs and outputs, for the program
# and the clients started after it.
start_jack() {
    export JACK_DEFAULT_SERVER="$1"
    export JACK_NO_AUDIO_RESERVATION=1
    export JACK_NO_START_SERVER=1
    $pin jackd --no-realtime -n "$JACK_DEFAULT_SERVER" -t 5000 -d dummy -r 48000 -p 256 -C 64 -P 64 \
        >"$work/jackd.log" 2>&1 &
    servers="$servers $!"
    jack_wait -w -t 10 >/dev/null 2>&1 || { echo "the JACK server did not start" >&2; cat "$work/jackd.log" >&2; exit 1; }
}
