#!/usr/bin/env bash
# scripts/fetch-fonts.sh against a stand-in npm: a download that fails shows npm's own
# message and no digest; bytes that arrived but differ are refused by their digest.
#   fetch_fonts_test.sh <path of fetch-fonts.sh>
set -euo pipefail
fetch_fonts="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
mkdir "$work/bin"
cat >"$work/bin/npm" <<'STAND_IN'
#!/bin/sh
if [ "$NPM_STAND_IN" = offline ]; then
  echo "npm ERR! code EAI_AGAIN" >&2
  echo "npm ERR! request to https://registry.npmjs.org/source-sans-pro failed, reason: getaddrinfo EAI_AGAIN" >&2
  exit 1
fi
while [ $# -gt 0 ]; do
  [ "$1" = --pack-destination ] && destination="$2"
  shift
done
printf 'not the package' >"$destination/source-sans-pro-3.6.0.tgz"
echo source-sans-pro-3.6.0.tgz
STAND_IN
chmod +x "$work/bin/npm"

failures=0
check() {
  local case_name="$1" expected="$2" unexpected="$3" status=0
  NPM_STAND_IN="$case_name" PATH="$work/bin:$PATH" "$fetch_fonts" "$work/out-$case_name" >"$work/$case_name.log" 2>&1 ||
    status=$?
  if [ "$status" -eq 0 ] || ! grep -q -- "$expected" "$work/$case_name.log" ||
    grep -q -- "$unexpected" "$work/$case_name.log"; then
    echo "FAILED: $case_name (exit $status), wanted \"$expected\" and not \"$unexpected\":" >&2
    cat "$work/$case_name.log" >&2
    failures=$((failures + 1))
  fi
  if ls "$work/out-$case_name"/*.ttf >/dev/null 2>&1; then
    echo "FAILED: $case_name left a font behind" >&2
    failures=$((failures + 1))
  fi
}
check offline "could not download source-sans-pro@3.6.0 with npm" "pinned integrity"
check offline "getaddrinfo EAI_AGAIN" "got      sha512-"
check corrupt "source-sans-pro@3.6.0 does not match its pinned integrity" "could not download"
exit "$failures"
