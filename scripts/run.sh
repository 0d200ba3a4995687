#!/usr/bin/env bash
# Installs what is missing, builds and starts ORVN. Arguments go to ORVN
# (e.g. --help, --settings-subfolder=show-a).
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
"$root/scripts/install-deps.sh"
cmake -S "$root" -B "$root/build" -G Ninja -DCMAKE_BUILD_TYPE=Release
cmake --build "$root/build" --parallel "${ORVN_JOBS:-$(nproc)}" --target ORVN

program="$root/build/renderer/ORVN_artefacts/Release/ORVN"
if [ -z "${DISPLAY:-}" ]; then
  echo "No DISPLAY: running ORVN under xvfb-run -a -s \"-screen 0 1920x1080x24\"" >&2
  exec xvfb-run -a -s "-screen 0 1920x1080x24" "$program" "$@"
fi
exec "$program" "$@"
