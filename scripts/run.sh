#!/usr/bin/env bash
# Installs what is missing, builds and starts ORVN. Arguments go to ORVN
# (e.g. --help, --settings-subfolder=show-a). Its exit status is ORVN's.
# With --remote it builds and starts ORVNRemote instead, which takes no arguments.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
build="$root/build"

# ORVN has no option of that name, so it cannot be meant for ORVN.
name=ORVN
arguments=()
for argument in "$@"; do
  if [ "$argument" = "--remote" ]; then
    name=ORVNRemote
  else
    arguments+=("$argument")
  fi
done
if [ "$name" = ORVNRemote ]; then
  arguments=()
  program="$build/remote/ORVNRemote_artefacts/Release/ORVNRemote"
else
  program="$build/renderer/ORVN_artefacts/Release/ORVN"
fi

"$root/scripts/install-deps.sh"
# Configured once; the build itself runs CMake again when a CMakeLists.txt has changed.
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release
fi
cmake --build "$build" --parallel "${ORVN_JOBS:-$(nproc)}" --target "$name"

# These print and end before any window opens.
opens_window=1
for argument in "${arguments[@]}"; do
  case "$argument" in
    --help | --list-app-properties) opens_window=0 ;;
  esac
done
if [ "$opens_window" -eq 0 ] || [ -n "${DISPLAY:-}" ]; then
  exec "$program" "${arguments[@]}"
fi

echo "No DISPLAY: running $name on a virtual display of its own (Xvfb, 1920x1080x24)" >&2
work="$(mktemp -d)"
xvfb=""
cleanup() {
  if [ -n "$xvfb" ]; then
    kill -TERM "$xvfb" 2>/dev/null || true
    wait "$xvfb" 2>/dev/null || true
  fi
  rm -rf "$work"
}
trap cleanup EXIT

# The server reads every cookie in its file; the client's entry names the display it got.
cookie="$(mcookie)"
xauth -q -f "$work/server" add :0 . "$cookie" 2>/dev/null
# A session of its own: Ctrl+C in the terminal must not end the display under ORVN while
# ORVN is still saving and closing its windows.
setsid Xvfb -displayfd 3 -auth "$work/server" -screen 0 1920x1080x24 -nolisten tcp 3>"$work/number" \
  >"$work/xvfb.log" 2>&1 &
xvfb=$!
while [ ! -s "$work/number" ]; do
  if ! kill -0 "$xvfb" 2>/dev/null; then
    xvfb=""
    echo "Xvfb did not start:" >&2
    cat "$work/xvfb.log" >&2
    exit 1
  fi
  sleep 0.1
done
number="$(head -n 1 "$work/number")"
xauth -q -f "$work/client" add ":$number" . "$cookie" 2>/dev/null

DISPLAY=":$number" XAUTHORITY="$work/client" "$program" "${arguments[@]}" &
orvn=$!
# Ctrl+C, a `kill` or a closed terminal go to the program alone (it saves and quits); this
# script waits for it, then ends its display. ORVNRemote quits cleanly on SIGINT only.
if [ "$name" = ORVNRemote ]; then
  trap 'kill -INT "$orvn" 2>/dev/null || true' INT TERM HUP
else
  trap 'kill -INT "$orvn" 2>/dev/null || true' INT
  trap 'kill -TERM "$orvn" 2>/dev/null || true' TERM
  trap 'kill -HUP "$orvn" 2>/dev/null || true' HUP
fi
while kill -0 "$orvn" 2>/dev/null; do
  wait "$orvn" || true
done
status=0
wait "$orvn" || status=$?
exit "$status"
