#!/usr/bin/env bash
# Renders the bitmap assets from their SVG sources under resources/art.
# Needs Debian's librsvg2-bin and imagemagick. The results are checked in, so
# the build needs neither.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
art="$root/resources/art"
asset="$root/resources/asset"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT

for size in 16 32 48 64 128 256; do
    rsvg-convert -w "$size" -h "$size" "$art/VL_logo.svg" -o "$tmp/logo_$size.png"
done
convert "$tmp"/logo_{16,32,48,64,128,256}.png "$asset/VL_logo.ico"

# Page backgrounds and other bitmaps: every resources/art/png/<name>.svg becomes
# resources/asset/<name>.png at its own size (sub-folders kept). The knob
# plate (knob2) and the dial cap (knob1) declare twice their design size, so
# the main view scales them down and stays sharp at a device pixel ratio of 2.
if [ -d "$art/png" ]; then
    (cd "$art/png" && find . -name '*.svg' -print0) | while IFS= read -r -d '' svg; do
        out="$asset/${svg%.svg}.png"
        mkdir -p "$(dirname "$out")"
        rsvg-convert "$art/png/$svg" -o "$out"
    done
fi
echo "assets rendered into $asset"
