#!/usr/bin/env bash
# Installs the Debian packages that are missing: those the build needs (scripts/packages.txt)
# and those only the tests and headless runs need (scripts/test-packages.txt).
#   install-deps.sh            both
#   install-deps.sh build      the build's alone
#   install-deps.sh tests      the tests' alone
# A fast no-op when everything is present.
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
which="${1:-all}"
case "$which" in
  all) lists=("$here/packages.txt" "$here/test-packages.txt") ;;
  build) lists=("$here/packages.txt") ;;
  tests) lists=("$here/test-packages.txt") ;;
  *) echo "install-deps: unknown list '$which' (build or tests)" >&2; exit 2 ;;
esac
mapfile -t wanted < <(cat "${lists[@]}" | grep -v -e '^#' -e '^[[:space:]]*$')

# One query for the whole list: dpkg-query is slow to start.
mapfile -t installed < <(dpkg-query -W -f='${Package} ${db:Status-Status}\n' "${wanted[@]}" 2>/dev/null |
  awk '$2 == "installed" { sub(/:.*/, "", $1); print $1 }' || true)
declare -A present=()
for package in "${installed[@]}"; do present["$package"]=1; done
missing=()
for package in "${wanted[@]}"; do
  [ -n "${present[$package]:-}" ] || missing+=("$package")
done
# npm fetches the look-and-feel's fonts. A nodejs that bundles its own npm conflicts with
# Debian's npm package, so npm is installed only when no npm is there at all.
if [ "$which" != tests ]; then
  command -v npm >/dev/null || missing+=(npm)
fi
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "These Debian packages are missing and sudo is not available to install them:" >&2
    echo "  ${missing[*]}" >&2
    echo "Ask an administrator to run, as root: apt-get install ${missing[*]}" >&2
    echo "or run this script as root: su -c '$here/install-deps.sh'" >&2
    exit 1
  fi
  sudo_cmd=(sudo)
fi

# Another apt (an unattended upgrade on a fresh machine) may hold the lock: wait for it.
apt_options=(-o DPkg::Lock::Timeout=600 -q)
for attempt in 1 2 3 4 5; do
  "${sudo_cmd[@]}" apt-get "${apt_options[@]}" update && break
  [ "$attempt" -eq 5 ] && { echo "apt-get update failed five times" >&2; exit 1; }
  echo "apt-get update failed; trying again in $((attempt * 10)) s" >&2
  sleep $((attempt * 10))
done
"${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive \
  apt-get "${apt_options[@]}" install -y --no-install-recommends "${missing[@]}"
