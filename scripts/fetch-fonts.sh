#!/usr/bin/env bash
# Fetches the look-and-feel's typefaces from their npm packages into <folder>:
# sansregular.ttf, sansbold.ttf, monospace.ttf and the two licences. Each tarball
# is checked against the integrity pinned here before anything is extracted.
#   scripts/fetch-fonts.sh <folder>
set -euo pipefail
# A failure inside $(...) ends the script too.
shopt -s inherit_errexit

if [ $# -ne 1 ]; then
  echo "usage: $0 <folder>" >&2
  exit 2
fi
out="$1"

command -v npm >/dev/null || { echo "fetch-fonts: npm is missing (scripts/install-deps.sh installs it)" >&2; exit 1; }

sans_package="source-sans-pro@3.6.0"
sans_integrity="sha512-C1RFUGu+YASuqpgDRInTM7Y6OwqeWNOuKn7v0P/4Kh66epTI4PYWwPWP5kdA4l/VqzBAWiqoz5dk0trof73R7w=="
mono_package="source-code-pro@2.42.0"
mono_integrity="sha512-18isp9l4xtOL3r61TwL9m1hjYX9qb1+i7iK0pSHEeWADKuQCOdQkBzhFiv8pBfOP7u9lNTBN75yYif2HUdyiyg=="

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# Packs one package into $work and prints the tarball's path once its digest matches.
fetch() {
  local package="$1" integrity="$2" name log="$work/npm.log"
  echo "fetch-fonts: fetching $package with npm" >&2
  if ! name="$(cd "$work" && npm pack "$package" --pack-destination "$work" --loglevel=error 2>"$log" | tail -n 1)" ||
    [ -z "$name" ] || [ ! -s "$work/$name" ]; then
    echo "fetch-fonts: could not download $package with npm:" >&2
    cat "$log" >&2
    exit 1
  fi
  local tarball="$work/$name"
  local actual
  actual="sha512-$(openssl dgst -sha512 -binary "$tarball" | base64 -w 0)"
  if [ "$actual" != "$integrity" ]; then
    echo "fetch-fonts: $package does not match its pinned integrity" >&2
    echo "  expected $integrity" >&2
    echo "  got      $actual" >&2
    exit 1
  fi
  echo "$tarball"
}

sans_tarball="$(fetch "$sans_package" "$sans_integrity")"
mono_tarball="$(fetch "$mono_package" "$mono_integrity")"

mkdir -p "$work/sans" "$work/mono" "$out"
tar -xzf "$sans_tarball" -C "$work/sans" package/TTF/SourceSansPro-Regular.ttf package/TTF/SourceSansPro-Bold.ttf \
  package/LICENSE.md
tar -xzf "$mono_tarball" -C "$work/mono" package/TTF/SourceCodePro-Regular.ttf package/LICENSE.md

# Written under temporary names and moved last, so an interrupted run leaves no partial font behind.
cp "$work/sans/package/TTF/SourceSansPro-Regular.ttf" "$out/.sansregular.ttf.part"
cp "$work/sans/package/TTF/SourceSansPro-Bold.ttf" "$out/.sansbold.ttf.part"
cp "$work/mono/package/TTF/SourceCodePro-Regular.ttf" "$out/.monospace.ttf.part"
cp "$work/sans/package/LICENSE.md" "$out/SourceSansPro-LICENSE.md"
cp "$work/mono/package/LICENSE.md" "$out/SourceCodePro-LICENSE.md"
mv "$out/.sansregular.ttf.part" "$out/sansregular.ttf"
mv "$out/.sansbold.ttf.part" "$out/sansbold.ttf"
mv "$out/.monospace.ttf.part" "$out/monospace.ttf"
