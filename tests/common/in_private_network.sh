#!/bin/sh
# Runs a test program in a network namespace of its own with only loopback up and the
# multicast group routed to it, so the program under test can announce itself without
# reaching any network. `-r` maps the caller to root there, so no privileges are needed.
# A mount namespace with its own /dev/shm keeps the audio servers it starts out of the
# machine's JACK registry, which holds only eight server names for everyone.
exec unshare -rnm sh -c 'mount -t tmpfs tmpfs /dev/shm && ip link set lo up && ip route add 239.0.0.0/8 dev lo && exec "$0" "$@"' "$@"
