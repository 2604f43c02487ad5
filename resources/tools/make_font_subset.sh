#!/usr/bin/env bash
# Makes the embedded interface fonts: the regular and bold faces of Noto Sans
# CJK SC (SIL Open Font License, no reserved font name) cut down to the
# characters the application shows, and named "VORDELMIS Sans SC" so that the
# system's own full Noto Sans CJK faces, when installed, never stand in for
# them. The characters are those of resources/fonts/charset.txt plus every
# non-ASCII character in the sources.
# Needs Debian's fonts-noto-cjk and fonttools. Re-run after adding texts.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
fonts=/usr/share/fonts/opentype/noto
sc_index=2   # "Noto Sans CJK SC" within each collection
family="VORDELMIS Sans SC"
out="$root/resources/asset/fonts"

text=$(mktemp)
trap 'rm -f "$text"' EXIT
cat "$root/resources/fonts/charset.txt" > "$text"
git -C "$root" ls-files -z -- '*.cpp' '*.h' | (cd "$root" && xargs -0 cat) \
    | LC_ALL=C.UTF-8 grep -o -P '[^\x00-\x7F]' | sort -u | tr -d '\n' >> "$text" || true

for style in Regular Bold; do
    file="$out/VORDELMISSansSC-$style.otf"
    pyftsubset "$fonts/NotoSansCJK-$style.ttc" --font-number="$sc_index" --text-file="$text" \
        --layout-features='*' --name-IDs='*' --name-languages='*' \
        --output-file="$file"
    /usr/bin/python3 - "$file" "$family" "$style" <<'PY'
import sys
from fontTools.ttLib import TTFont

path, family, style = sys.argv[1:4]
postscript = family.replace(" ", "") + "-" + style
font = TTFont(path)
for record in font["name"].names:
    if record.nameID in (1, 16):
        record.string = family
    elif record.nameID in (2, 17):
        record.string = style
    elif record.nameID == 4:
        record.string = f"{family} {style}"
    elif record.nameID in (3, 6):
        record.string = postscript
cff = font["CFF "].cff
cff.fontNames = [postscript]
cff.topDictIndex[0].FamilyName = family
cff.topDictIndex[0].FullName = f"{family} {style}"
font.save(path)
PY
    echo "wrote $file ($(stat -c %s "$file") bytes)"
done
cp /usr/share/doc/fonts-noto-cjk/copyright "$out/VORDELMISSansSC-LICENSE.txt"
