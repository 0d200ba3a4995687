#!/usr/bin/env bash
# Runs a program on a virtual X display of its own (1600 x 1000, 24 bits).
#   scripts/run-on-xvfb.sh <program> [arguments...]
# Parallel runs start their search for a free display at different numbers.
set -euo pipefail

if [ "${1:-}" != "--on-display" ]; then
  exec xvfb-run -a -n $((100 + $$ % 4000)) -s "-screen 0 1600x1000x24 -nolisten tcp -noreset" "$0" --on-display "$@"
fi
shift

# JUCE looks these window-manager atoms up without creating them and then uses them even when
# no window manager has made them, which the server rejects. Name them first.
for atom in WM_PROTOCOLS WM_TAKE_FOCUS WM_DELETE_WINDOW WM_CHANGE_STATE WM_STATE _NET_WM_PING \
  _NET_WM_WINDOW_TYPE _NET_WM_WINDOW_TYPE_NORMAL _NET_WM_STATE _NET_WM_STATE_HIDDEN; do
  xprop -root -f "$atom" 8s -set "$atom" "" && xprop -root -remove "$atom"
done
exec "$@"
