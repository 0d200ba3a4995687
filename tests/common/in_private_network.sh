#!/bin/sh
# Runs a test program in a network namespace of its own with only loopback up and the
# multicast group routed to it, so the program under test can announce itself without
# reaching any network. `-r` maps the caller to root there, so no privileges are needed.
# A mount namespace with its own /dev/shm keeps the audio servers it starts out of the
# machine's JACK registry, which holds only eight server names for everyone.
# Where the machine forbids user namespaces (a container's default), each case exits 77,
# which ctest reports as skipped, with the reason; listing the cases needs no namespace.
if ! unshare -rnm true 2>/dev/null; then
  for argument in "$@"; do
    case "$argument" in
      --gtest_list_tests) exec "$@" ;;
    esac
  done
  echo "skipped: this machine does not allow a private network and mount namespace (unshare -rnm failed;" >&2
  echo "check user.max_user_namespaces and kernel.unprivileged_userns_clone)" >&2
  exit 77
fi
exec unshare -rnm sh -c 'mount -t tmpfs tmpfs /dev/shm && ip link set lo up && ip route add 239.0.0.0/8 dev lo && exec "$0" "$@"' "$@"
