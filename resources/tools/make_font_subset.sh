#!/usr/bin/env bash
# Makes the embedded interface font: Noto Sans CJK SC (SIL Open Font License)
# cut down to the characters the application shows. The characters are those
# of resources/fonts/charset.txt plus every non-ASCII character in the sources.
# Needs Debian's fonts-noto-cjk and fonttools. Re-run after adding texts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
source_font=/usr/share/fonts/opentype/noto/NotoSansCJK-Regular.ttc
sc_index=2   # "Noto Sans CJK SC" within the collection
out="$root/resources/asset/fonts/NotoSansSC-VORDELMIS.otf"

text=$(mktemp)
trap 'rm -f "$text"' EXIT
cat "$root/resources/fonts/charset.txt" > "$text"
git -C "$root" ls-files -z -- '*.cpp' '*.h' | (cd "$root" && xargs -0 cat) \
    | LC_ALL=C.UTF-8 grep -o -P '[^\x00-\x7F]' | sort -u | tr -d '\n' >> "$text" || true

pyftsubset "$source_font" --font-number="$sc_index" --text-file="$text" \
    --layout-features='*' --name-IDs='*' --name-languages='*' \
    --output-file="$out"
cp /usr/share/doc/fonts-noto-cjk/copyright "$root/resources/asset/fonts/NotoSansSC-LICENSE.txt"
echo "wrote $out ($(stat -c %s "$out") bytes)"
