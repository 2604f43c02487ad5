#!/usr/bin/env bash
# Starts the real VORDELMIS window against a simulated knob on USB (the fake
# hidapi of the tests; nothing of it is in the shipped binary). The knob's
# stored configuration lives in a state file, so what you save is read back
# on the next start.
#   tools/run_simulated.sh [state file]     (default build/simulated-knob.json)
# Type "unplug" / "plug" in the terminal to pull the cable, "state" to print
# what the knob stores, "quit" to close.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
state=$(realpath -m "${1:-$root/build/simulated-knob.json}")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: run it under Xvfb with  xvfb-run -a $0" >&2
    exit 1
fi
"$root/dev.sh" build vordelmis-simulated
export VORDELMIS_SIM_STATE="$state"
exec "$root/build/tools/simulated_knob/vordelmis-simulated"
