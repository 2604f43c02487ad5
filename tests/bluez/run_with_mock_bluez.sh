#!/usr/bin/env bash
# Runs a command against a mock BlueZ with the knob as its only peripheral, on
# a private D-Bus that serves as the system bus:
#
#   run_with_mock_bluez.sh [--connected] [--layout NAME] -- COMMAND [ARGS...]
#
#   --connected      BlueZ already holds the link to the knob
#   --layout NAME    the knob's GATT layout: standard (default) or vendor-five
#
# Needs KNOB_STATE_TOOL (path of knob_state_tool). The command sees
#   DBUS_SYSTEM_BUS_ADDRESS        the private bus
#   VORDELMIS_MOCK_BLUEZ_RECORD    the mock's record of events, JSON lines
#   KNOBSIM_STATE_FILE             the simulated knob's state file
#   VORDELMIS_MOCK_BLUEZ_ADDRESS   the knob's Bluetooth address
#   VORDELMIS_MOCK_BLUEZ_LAYOUT    the knob's GATT layout
# and runs at most VORDELMIS_MOCK_BLUEZ_LIMIT seconds (default 100). The mock
# and the bus are always stopped by their process ids. Exit code: the
# command's, or 77 (skip) when python3-dbusmock is missing.
set -uo pipefail

readonly skip_code=77
readonly python=/usr/bin/python3
readonly here=$(cd "$(dirname "$0")" && pwd)
readonly knob_address=E4:AE:30:41:42:01

connected=false
layout=standard
while [ $# -gt 0 ]; do
    case "$1" in
    --connected) connected=true; shift ;;
    --layout) layout=${2:-}; shift 2 ;;
    --) shift; break ;;
    *) echo "run_with_mock_bluez: unknown option $1" >&2; exit 2 ;;
    esac
done
if [ $# -eq 0 ] || [ -z "${KNOB_STATE_TOOL:-}" ]; then
    echo "usage: KNOB_STATE_TOOL=... run_with_mock_bluez.sh [--connected] -- COMMAND..." >&2
    exit 2
fi
if ! "$python" -c 'import dbusmock, dbus, gi' 2>/dev/null; then
    echo "SKIP: python3-dbusmock, python3-dbus or python3-gi is missing (apt-get install python3-dbusmock)"
    exit $skip_code
fi
command -v dbus-daemon >/dev/null || { echo "SKIP: dbus-daemon is missing"; exit $skip_code; }

work=$(mktemp -d "${TMPDIR:-/tmp}/mock-bluez.XXXXXX")
bus_pid=
mock_pid=
command_pid=

stop_pid() {
    local pid=$1
    [ -n "$pid" ] || return 0
    kill -TERM "$pid" 2>/dev/null || return 0
    for _ in $(seq 20); do
        kill -0 "$pid" 2>/dev/null || return 0
        sleep 0.1
    done
    kill -KILL "$pid" 2>/dev/null
}

cleanup() {
    stop_pid "$command_pid"
    stop_pid "$mock_pid"
    [ -n "$mock_pid" ] && wait "$mock_pid" 2>/dev/null
    stop_pid "$bus_pid"
    rm -rf "$work"
}
trap cleanup EXIT
trap 'exit 143' TERM
trap 'exit 130' INT

show_mock_log() {
    echo "--- mock BlueZ log" >&2
    cat "$work/mock.log" >&2
}

dbus-daemon --session --fork --nopidfile --print-address=1 --print-pid=1 >"$work/bus" \
    || { echo "run_with_mock_bluez: dbus-daemon did not start" >&2; exit 1; }
bus_address=$(sed -n 1p "$work/bus")
bus_pid=$(sed -n 2p "$work/bus")

params=$("$python" - "$work" "$KNOB_STATE_TOOL" "$knob_address" "$connected" "$layout" <<'EOF'
import json
import sys

work, state_tool, address, connected, layout = sys.argv[1:]
print(json.dumps({
    'record_path': work + '/record.jsonl',
    'ready_path': work + '/ready',
    'state_tool': state_tool,
    'state_path': work + '/knob_state.json',
    'address': address,
    'connected': connected == 'true',
    'layout': layout,
}))
EOF
)

export DBUS_SYSTEM_BUS_ADDRESS=$bus_address
export DBUS_SESSION_BUS_ADDRESS=$bus_address
# No byte code: the source tree stays clean.
PYTHONDONTWRITEBYTECODE=1 PYTHONPATH=$here${PYTHONPATH:+:$PYTHONPATH} \
    "$python" -m dbusmock --system --template "$here/knob_peripheral.py" -p "$params" \
    >"$work/mock.log" 2>&1 &
mock_pid=$!

for _ in $(seq 100); do
    [ -e "$work/ready" ] && break
    if ! kill -0 "$mock_pid" 2>/dev/null; then
        echo "run_with_mock_bluez: the mock BlueZ ended early" >&2
        show_mock_log
        exit 1
    fi
    sleep 0.1
done
if [ ! -e "$work/ready" ]; then
    echo "run_with_mock_bluez: the mock BlueZ was not ready within 10 s" >&2
    show_mock_log
    exit 1
fi

export VORDELMIS_MOCK_BLUEZ_RECORD=$work/record.jsonl
export KNOBSIM_STATE_FILE=$work/knob_state.json
export VORDELMIS_MOCK_BLUEZ_ADDRESS=$knob_address
export VORDELMIS_MOCK_BLUEZ_LAYOUT=$layout
# Without it Qt Bluetooth takes BlueZ for too old and falls back to the
# kernel's ATT socket, which has no adapter here.
export BLUETOOTH_FORCE_DBUS_LE_VERSION=5.66

# In the background, so that a TERM from CTest reaches the trap at once.
# timeout leads a process group of its own: whatever of it outlives the
# command was left behind by it.
timeout --kill-after=5 "${VORDELMIS_MOCK_BLUEZ_LIMIT:-100}" "$@" &
command_pid=$!
wait "$command_pid"
status=$?
left_behind=$(pgrep -g "$command_pid" | tr '\n' ' ')
if [ -n "$left_behind" ]; then
    echo "run_with_mock_bluez: the command left processes behind: $left_behind" >&2
    kill -KILL -- "-$command_pid" 2>/dev/null
    [ $status -ne 0 ] || status=1
fi
command_pid=
if [ $status -ne 0 ]; then
    echo "run_with_mock_bluez: the command ended with $status" >&2
    show_mock_log
fi
exit $status
