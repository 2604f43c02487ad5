#!/usr/bin/env bash
# Screenshots of every editor page at 1552 x 496 and at half size, in a real X
# window under Xvfb: tools/screenshot_pages.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/page-screenshots"}
"$root/dev.sh" build page_screenshots
runtime=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime"' EXIT
XDG_RUNTIME_DIR="$runtime" QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 1920x1080x24" \
    "$root/build/tools/page_screenshots" "$out"
echo "screenshots in $out"
