#!/usr/bin/env bash
# Fails when a tracked C++ source differs from the house format (.clang-format), and
# names the files. Generated code lives in the build folders and is never tracked;
# the fuzz corpora are data.
#   scripts/check-format.sh          check
#   scripts/check-format.sh --fix    rewrite the files that differ
set -euo pipefail

root="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
cd "$root"

# Debian 12's clang-format; another version formats some constructs differently.
clang_format="${CLANG_FORMAT:-clang-format}"
if ! command -v "$clang_format" >/dev/null 2>&1; then
  echo "check-format: $clang_format not found (scripts/install-deps.sh installs it)" >&2
  exit 2
fi

mapfile -t files < <(git ls-files -- '*.cpp' '*.h' '*.hpp' '*.cc' ':!:fuzz/corpus/**')
if [ ${#files[@]} -eq 0 ]; then
  echo "check-format: no tracked C++ sources found" >&2
  exit 2
fi

if [ "${1:-}" = "--fix" ]; then
  "$clang_format" -i "${files[@]}"
  exit 0
fi

# One run over every file: each start of clang-format costs more than a file's check.
report="$("$clang_format" --dry-run --Werror "${files[@]}" 2>&1)" && status=0 || status=$?
mapfile -t drifting < <(printf '%s\n' "$report" | sed -n 's/^\([^:]*\):[0-9]*:[0-9]*: error: .*/\1/p' | sort -u)
if [ "$status" -ne 0 ] && [ ${#drifting[@]} -eq 0 ]; then
  printf '%s\n' "$report" >&2
  echo "check-format: $clang_format failed" >&2
  exit 2
fi
if [ ${#drifting[@]} -ne 0 ]; then
  echo "check-format: ${#drifting[@]} of ${#files[@]} files differ from .clang-format:" >&2
  printf '  %s\n' "${drifting[@]}" >&2
  echo "Run scripts/check-format.sh --fix (or clang-format -i FILE) and commit the result." >&2
  exit 1
fi
echo "check-format: ${#files[@]} files follow .clang-format"
