#!/bin/sh
# The tests' short pass of remote_scene_feed: it serves its own stand-in remote for a moment
# on loopback, in the private network the tests give it (the renderer's port is free there).
# Fails when either side fails: the feed when it served no scene, the stand-in when it had no
# scene or a wrong one.
# Usage: run_feed_pass.sh <remote_scene_feed>
set -eu
feed=$1
"$feed" --stand-in-remote 16 &
remote=$!
trap 'kill "$remote" 2>/dev/null || true' EXIT
"$feed" 16 0.2 0.5 "$remote"
kill -TERM "$remote"
wait "$remote"
