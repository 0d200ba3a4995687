#!/bin/sh
# Runs a test program in a network namespace of its own with only loopback up and the
# multicast group routed to it, so the program under test can announce itself without
# reaching any network. `-r` maps the caller to root there, so no privileges are needed.
exec unshare -rn sh -c 'ip link set lo up && ip route add 239.0.0.0/8 dev lo && exec "$0" "$@"' "$@"
