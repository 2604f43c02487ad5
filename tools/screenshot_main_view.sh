#!/usr/bin/env bash
# Screenshots of the main window at 1920 x 1080 and 1280 x 720 in a real X
# window under Xvfb, against a simulated knob:
#   tools/screenshot_main_view.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/main-view-screenshots"}
cmake --build "$root/build" --target main_view_screenshots >/dev/null
runtime=$(mktemp -d)
data=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime" "$data"' EXIT
for screen in 1920x1080 1280x720; do
    XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$data" DBUS_SESSION_BUS_ADDRESS=disabled: \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" \
        "$root/build/tools/main_view/main_view_screenshots" "$out" "$screen" 2>/dev/null
done
echo "screenshots in $out"
