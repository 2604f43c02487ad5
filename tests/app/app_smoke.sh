#!/usr/bin/env bash
# Starts the real application in an X window under Xvfb, waits for its start-up
# lines, closes the window the way a user would and checks that it exits with
# code 0 and that the lines reached standard error and the log file.
set -euo pipefail
app=$1
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir -m 700 "$work/runtime"
export XDG_DATA_HOME="$work/data" XDG_RUNTIME_DIR="$work/runtime" QT_QPA_PLATFORM=xcb
log="$XDG_DATA_HOME/VORDELMIS/VORDELMIS/logs/runtime.log"

cat > "$work/session.sh" <<SESSION
"$app" 2> "$work/stderr.log" &
pid=\$!
# Start-up may take long on a loaded machine: wait up to 2 minutes for it.
for _ in \$(seq 1200); do grep -q '正在自动检测设备' "$log" 2>/dev/null && break; sleep 0.1; done
/usr/bin/python3 "$here/close_window.py" VORDELMIS
wait \$pid
SESSION
if ! timeout 600 xvfb-run -a -s "-screen 0 1920x1080x24" bash "$work/session.sh"; then
    echo "application did not exit cleanly"; cat "$work/stderr.log"; exit 1
fi
for line in "hidapi 初始化" "目标设备: VID=0x05ac PID=0x022c" "设备状态监控已启动 (100ms检查)"; do
    grep -q "$line" "$work/stderr.log" || { echo "missing on stderr: $line"; exit 1; }
    grep -q "$line" "$log" || { echo "missing in log file: $line"; exit 1; }
done
if grep -q -E 'ERROR: (Address|Leak)Sanitizer|runtime error:' "$work/stderr.log"; then
    cat "$work/stderr.log"; exit 1
fi
echo "application started, logged and closed cleanly"
