#!/usr/bin/env bash
# Screenshots of the main window at 1920 x 1080 and 1280 x 720 in a real X
# window under Xvfb, against a simulated knob:
#   tools/screenshot_main_view.sh [output folder]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
out=${1:-"$root/build/main-view-screenshots"}
"$root/dev.sh" build main_view_screenshots
bin="$root/build/tools/main_view"
runtime=$(mktemp -d)
data=$(mktemp -d)
chmod 700 "$runtime"
trap 'rm -rf "$runtime" "$data" "$bin/pendrel"' EXIT
# A stand-in Bluetooth helper for the scan popup: two knobs nearby; every
# other run (the automatic connection) finds nothing.
cat > "$bin/pendrel" <<'HELPER'
#!/bin/sh
[ "$1" = scan ] || exit 1
printf '%s\n' '{"type":"device","name":"VORDELMIS","address":"C0:FF:EE:00:00:01","rssi":-48}'
sleep 1
printf '%s\n' '{"type":"system_device","name":"VORDELMIS","address":"C0:FF:EE:00:00:02","rssi":null,"cached":true,"paired":true}'
sleep 3
printf '%s\n' '{"type":"finished","count":2}'
HELPER
chmod +x "$bin/pendrel"
for screen in 1920x1080 1280x720; do
    XDG_RUNTIME_DIR="$runtime" XDG_DATA_HOME="$data" DBUS_SESSION_BUS_ADDRESS=disabled: \
    QT_QPA_PLATFORM=xcb xvfb-run -a -s "-screen 0 ${screen}x24" \
        "$bin/main_view_screenshots" "$out" "$screen"
done
echo "screenshots in $out"
