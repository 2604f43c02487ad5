"""Memory and idle CPU of the real VORDELMIS window, next to a Qt hello-world
window measured in the same run.

    idle_bench.py BUILD_DIR [--window SECONDS]

Each figure comes from a fresh process in a private Xvfb: the test-only build
of the application over the fake hidapi (tools/simulated_knob), with the
built pendrel next to it, and bench/hello_window. CPU is the process's own
time (utime + stime from /proc, plus that of its children, live or reaped:
the pendrel runs) over a fixed window, so it holds on a loaded machine; peak
RSS is the process's VmHWM.

Run it with Debian's python3 (python3-xlib): ./dev.sh bench does."""

import argparse
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import threading
import time

from Xlib import X, display
from Xlib.ext import xtest

TICKS = os.sysconf("SC_CLK_TCK")
DESIGN_W, DESIGN_H = 1920, 1080
# The knob key whose demonstration moves the longest (press, turn, release).
SELECTED_KNOB_KEY = 4


def stat_fields(pid):
    with open(f"/proc/{pid}/stat") as f:
        text = f.read()
    # The command name may hold blanks and parentheses: cut after the last ')'.
    return text[text.rindex(")") + 2:].split()


def own_and_children_ticks(pid):
    """utime + stime of `pid`, and cutime + cstime (its reaped children)."""
    f = stat_fields(pid)
    return int(f[11]) + int(f[12]), int(f[13]) + int(f[14])


def live_descendants(pid):
    parents = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                parents[int(entry)] = int(stat_fields(entry)[1])
            except (OSError, ValueError, IndexError):
                pass
    found, frontier = [], [pid]
    while frontier:
        parent = frontier.pop()
        for child, ppid in parents.items():
            if ppid == parent:
                found.append(child)
                frontier.append(child)
    return found


def cpu_snapshot(pid):
    """(own ticks, ticks of all descendants, reaped or still running)."""
    own, reaped = own_and_children_ticks(pid)
    live = 0
    for child in live_descendants(pid):
        try:
            child_own, child_reaped = own_and_children_ticks(child)
            live += child_own + child_reaped
        except (OSError, ValueError, IndexError):
            pass
    return own, reaped + live


def peak_rss_mb(pid):
    with open(f"/proc/{pid}/status") as f:
        kib = int(re.search(r"VmHWM:\s+(\d+) kB", f.read()).group(1))
    return kib * 1024 / 1e6


class Screen:
    """A private Xvfb of the given size; its display number comes from -displayfd."""

    def __init__(self, width, height):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", f"{width}x{height}x24", "-nolisten", "tcp"],
            pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as f:
            number = f.readline().strip()
        if not number:
            raise RuntimeError("Xvfb did not start")
        self.name = ":" + number

    def close(self):
        self.process.terminate()
        self.process.wait(10)


class Program:
    """A program on a screen whose standard error (the log) is collected."""

    def __init__(self, command, env):
        self.lines = []
        self.process = subprocess.Popen(command, env=env, stdin=subprocess.PIPE, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE)
        self.pid = self.process.pid
        threading.Thread(target=self._collect, daemon=True).start()

    def _collect(self):
        for raw in self.process.stderr:
            self.lines.append(raw.decode("utf-8", "replace"))

    def count(self, text):
        return sum(text in line for line in list(self.lines))

    def wait_for(self, text, timeout, after=0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            if self.count(text) > after:
                return True
            if self.process.poll() is not None:
                break
            time.sleep(0.05)
        raise RuntimeError(f"no log line {text!r} within {timeout} s")

    def idle_cpu(self, seconds):
        """Shares of one core over `seconds`: (own, own + children)."""
        own0, kids0 = cpu_snapshot(self.pid)
        start = time.monotonic()
        time.sleep(seconds)
        own1, kids1 = cpu_snapshot(self.pid)
        elapsed = (time.monotonic() - start) * TICKS
        return 100.0 * (own1 - own0) / elapsed, 100.0 * (own1 + kids1 - own0 - kids0) / elapsed

    def stop(self, quit_line=None):
        if self.process.poll() is None and quit_line:
            try:
                self.process.stdin.write(quit_line)
                self.process.stdin.flush()
                self.process.wait(10)
            except (OSError, subprocess.TimeoutExpired):
                pass
        if self.process.poll() is None:
            self.process.send_signal(signal.SIGTERM)
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def find_window(d, title, timeout=20):
    def search(w):
        try:
            if w.get_wm_name() == title and w.get_attributes().map_state == X.IsViewable:
                return w
        except Exception:
            pass
        for child in w.query_tree().children:
            hit = search(child)
            if hit:
                return hit
        return None

    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        hit = search(d.screen().root)
        if hit:
            return hit
        time.sleep(0.1)
    raise RuntimeError(f"no window {title!r}")


def knob_key_centre(width, height, knob_key):
    """The centre of a knob-key label in the main view, from the design layout."""
    side = max(150, width * 300 // DESIGN_W)
    s = side / 300.0
    lw, lh, mg = int(74 * s), int(29 * s), int(16 * s)
    corners = {1: (mg, mg), 2: (side - mg - lw, mg), 3: (mg, side - lh - mg), 4: (side - mg - lw, side - lh - mg),
               5: ((side - lw) // 2, (side - lh) // 2)}
    x, y = corners[knob_key]
    return width * 810 // DESIGN_W + x + lw // 2, height * 172 // DESIGN_H + y + lh // 2


def click(screen_name, window_title, knob_key):
    d = display.Display(screen_name)
    window = find_window(d, window_title)
    root = d.screen().root
    geometry = window.get_geometry()
    origin = root.translate_coords(window, 0, 0)
    x, y = knob_key_centre(geometry.width, geometry.height, knob_key)
    xtest.fake_input(d, X.MotionNotify, x=origin.x + x, y=origin.y + y)
    xtest.fake_input(d, X.ButtonPress, 1)
    xtest.fake_input(d, X.ButtonRelease, 1)
    d.sync()
    d.close()


class Bench:
    def __init__(self, build, window_seconds):
        self.build = build
        self.window = window_seconds
        self.scratch = tempfile.mkdtemp(prefix="idle-bench-")
        # The application looks for pendrel next to its own executable; on
        # Linux pendrel starts pendrel-qt from its own folder.
        self.bin = os.path.join(self.scratch, "bin")
        os.mkdir(self.bin)
        self.app = shutil.copy(os.path.join(build, "tools/simulated_knob/vordelmis-simulated"), self.bin)
        for helper in ("pendrel", "pendrel-qt"):
            if os.path.exists(os.path.join(build, "app", helper)):
                shutil.copy(os.path.join(build, "app", helper), self.bin)
        self.pendrel = os.path.join(self.bin, "pendrel")
        self.hello = os.path.join(build, "bench/hello_window")
        runtime = os.path.join(self.scratch, "runtime")
        os.mkdir(runtime, 0o700)
        self.base_env = dict(os.environ, QT_QPA_PLATFORM="xcb", DBUS_SESSION_BUS_ADDRESS="disabled:",
                             XDG_RUNTIME_DIR=runtime, XDG_DATA_HOME=os.path.join(self.scratch, "data"),
                             VORDELMIS_SIM_STATE=os.path.join(self.scratch, "knob.json"))
        for key in ("QT_SCALE_FACTOR", "VORDELMIS_SIM_UNPLUGGED", "DISPLAY"):
            self.base_env.pop(key, None)

    def close(self):
        shutil.rmtree(self.scratch, ignore_errors=True)

    def on_screen(self, size, extra_env, work):
        screen = Screen(*size)
        try:
            env = dict(self.base_env, DISPLAY=screen.name, **extra_env)
            return work(screen, env)
        finally:
            screen.close()

    def hello_figures(self, size, extra_env=None, measure_cpu=True):
        def work(screen, env):
            program = Program([self.hello], env)
            try:
                find_window(display.Display(screen.name), "hello")
                time.sleep(3)
                cpu = program.idle_cpu(self.window)[0] if measure_cpu else None
                return {"rss": peak_rss_mb(program.pid), "cpu": cpu}
            finally:
                program.stop()
        return self.on_screen(size, extra_env or {}, work)

    def disconnected(self):
        def work(screen, env):
            program = Program([self.app], dict(env, VORDELMIS_SIM_UNPLUGGED="1"))
            try:
                find_window(display.Display(screen.name), "VORDELMIS")
                # Past the first automatic Bluetooth runs, into the steady rhythm.
                time.sleep(6)
                runs_before = program.count("蓝牙助手结束")
                own, with_children = program.idle_cpu(self.window)
                runs = program.count("蓝牙助手结束") - runs_before
                return {"rss": peak_rss_mb(program.pid), "own": own, "cpu": with_children, "runs": runs}
            finally:
                program.stop(b"quit\n")
        return self.on_screen((1920, 1080), {}, work)

    def connected(self):
        def work(screen, env):
            program = Program([self.app], env)
            try:
                program.wait_for("状态已更新: 已连接", 30)
                time.sleep(4)
                idle = program.idle_cpu(self.window)[1]
                click(screen.name, "VORDELMIS", SELECTED_KNOB_KEY)
                program.wait_for(f"选中 Knob 按键: {SELECTED_KNOB_KEY}", 10)
                time.sleep(1)
                selected = program.idle_cpu(self.window)[1]
                return {"rss": peak_rss_mb(program.pid), "idle": idle, "selected": selected}
            finally:
                program.stop(b"quit\n")
        return self.on_screen((1920, 1080), {}, work)

    def connected_peak(self, size, extra_env):
        def work(screen, env):
            program = Program([self.app], env)
            try:
                program.wait_for("状态已更新: 已连接", 30)
                time.sleep(4)
                return peak_rss_mb(program.pid)
            finally:
                program.stop(b"quit\n")
        return self.on_screen(size, extra_env, work)

    def pendrel_run_cost(self, runs=5):
        """CPU and wall time of one automatic connect run of pendrel here."""
        cpu, wall = 0.0, 0.0
        for _ in range(runs):
            start = time.monotonic()
            child = subprocess.Popen([self.pendrel, "connect", "auto", "--query", "--auto", "--listen", "12"],
                                     env=self.base_env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            _, _, usage = os.wait4(child.pid, 0)
            child.returncode = 0
            wall += time.monotonic() - start
            cpu += usage.ru_utime + usage.ru_stime
        return 1000 * cpu / runs, 1000 * wall / runs


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("build")
    parser.add_argument("--window", type=float, default=20.0, help="seconds over which CPU time is taken")
    args = parser.parse_args()

    bench = Bench(os.path.abspath(args.build), args.window)
    try:
        print(f"CPU window {args.window:g} s per figure; peak RSS is VmHWM in MB (10^6 bytes)", flush=True)
        hello = bench.hello_figures((1920, 1080))
        disconnected = bench.disconnected()
        connected = bench.connected()
        big = bench.connected_peak((3840, 2160), {})
        big_hello = bench.hello_figures((3840, 2160), measure_cpu=False)
        scaled = bench.connected_peak((3840, 2160), {"QT_SCALE_FACTOR": "2"})
        scaled_hello = bench.hello_figures((3840, 2160), {"QT_SCALE_FACTOR": "2"}, measure_cpu=False)
        pendrel_cpu, pendrel_wall = bench.pendrel_run_cost()
    finally:
        bench.close()

    rows = [
        ("peak RSS, disconnected (MB)", disconnected["rss"], hello["rss"], "< 80"),
        ("peak RSS, connected (MB)", connected["rss"], hello["rss"], "< 80"),
        ("peak RSS, 3840x2160 screen, connected (MB)", big, big_hello["rss"], "pixels only"),
        ("peak RSS, 3840x2160 screen, QT_SCALE_FACTOR=2 (MB)", scaled, scaled_hello["rss"], "pixels only"),
        ("idle CPU, connected, nothing selected (% core)", connected["idle"], hello["cpu"], "< 0.5"),
        (f"idle CPU, connected, knob key {SELECTED_KNOB_KEY} selected (% core)", connected["selected"], hello["cpu"],
         "< 2"),
        ("idle CPU, disconnected, app + pendrel runs (% core)", disconnected["cpu"], hello["cpu"], "< 1.5"),
        ("  of which the app itself (% core)", disconnected["own"], hello["cpu"], ""),
    ]
    print(f"{'figure':<56}{'VORDELMIS':>10}{'hello':>8}  goal")
    for name, value, reference, goal in rows:
        print(f"{name:<56}{value:>10.2f}{reference:>8.2f}  {goal}")
    print(f"pendrel runs in the disconnected window: {disconnected['runs']}; "
          f"one automatic connect run without an adapter: {pendrel_cpu:.0f} ms CPU, {pendrel_wall:.0f} ms wall")


if __name__ == "__main__":
    sys.exit(main())
