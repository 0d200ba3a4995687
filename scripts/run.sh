#!/usr/bin/env bash
# Installs what is missing, builds and starts ORVN.
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" --parallel "$(nproc)"

program="$root/build/renderer/ORVN_artefacts/Release/ORVN"
if [ ! -x "$program" ]; then
  echo "ORVN does not start yet: this build has the libraries and tests only (see README.md)." >&2
  exit 1
fi
exec "$program" "$@"
