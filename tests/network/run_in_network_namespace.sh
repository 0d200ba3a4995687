#!/bin/sh
# Runs a test program inside a private network namespace of its own, where only the
# loopback interface exists and the discovery group routes to it: nothing it sends can
# leave the machine. "unshare -rn" needs no privileges (a user namespace maps the
# caller to root inside). Exits 77, which ctest reports as skipped, when no namespace
# can be made here.
#   run_in_network_namespace.sh PROGRAM [ARGS...]
set -eu

if ! command -v unshare >/dev/null 2>&1 || ! command -v ip >/dev/null 2>&1; then
  echo "skipped: unshare (util-linux) and ip (iproute2) are needed for a private network namespace" >&2
  exit 77
fi
if ! unshare -rn true 2>/dev/null; then
  echo "skipped: this machine does not allow a private network namespace (unshare -rn failed;" >&2
  echo "check user.max_user_namespaces and kernel.unprivileged_userns_clone)" >&2
  exit 77
fi
exec unshare -rn sh -c 'ip link set lo up && ip route add 239.0.0.0/8 dev lo && exec "$@"' sh "$@"
