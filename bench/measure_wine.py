#!/usr/bin/env python3
"""Whole-program figures of velto.exe under Wine, each against a floor measured in the same run.

usage: scripts/measure-wine [--skip-build] [--only NAMES] [--idle-seconds S] [--samples N]
                            [--startups N] [--json FILE]

NAMES (comma-separated, default all): size, probe, startup, latency, idle, paint.

  size     velto.exe (64-bit) and velto32.exe (32-bit), built as scripts/build-windows builds them
  probe    what Wine itself costs: Sleep(1), a message sent to another process, FindWindowA
  startup  start of velto.exe to the stand-in's logged Escape, against the program's fixed waits
           (20 ms start-up timer + the stand-in's window delay + the 500 ms pause); and, for
           reading it, the start of a minimal Wine program
  latency  a tap on a key (XTest, time-stamped) to the stand-in's logged key-up, against a tap on
           a stand-in window itself (its logged activation) plus the 1 ms sleep inside SendKey
  idle     CPU time of the folded overlay over S seconds, tracking every 100 ms, against
           bench/win32/idle_timer.exe (one window, a 100 ms timer) over the same period; peak
           resident memory (VmHWM) of both
  paint    bench/win32/paint_bench.exe: full compositions of the unfolded overlay

Runs in a private Wine desktop (tests/e2e/harness.py) in $VELTO_E2E_DIR, by default
build/perf-wine, with the programs of build/perf-mingw64 (bench/win32/CMakeLists.txt). Not part
of the test command: the figures depend on the machine, the ratios much less.
"""

import argparse
import ctypes
import json
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[1]
BUILD64 = REPO / "build/perf-mingw64"
BUILD32 = REPO / "build/perf-mingw32"
os.environ.setdefault("VELTO_E2E_DIR", str(REPO / "build/perf-wine"))
os.environ["VELTO_E2E_PATH"] = str(BUILD64)
sys.path.insert(0, str(REPO / "tests/e2e"))
import harness  # noqa: E402

# Geometry of the default settings: navigation windows at 0,0, 800 by 450. The overlay is
# anchored at (2, 2) with a 1-pixel border, so its client area starts at (3, 3); unfolded it is
# 797 by 447 and the 750 by 250 keyboard sits at (25, 125) of the client area.
BALL = (3 + 15, 3 + 15)
# Key Q, Keys[3,1]: u = 51, h = 50; left R(1.5 u) = 76, top h = 50.
KEY_Q = (3 + 25 + 76 + 25, 3 + 125 + 50 + 25)
# The one column of the stand-in's inner window that the unfolded overlay leaves uncovered.
STANDIN_SPOT = (799, 300)
STANDIN_DELAY_MS = 300
CLK_TCK = os.sysconf("SC_CLK_TCK")


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- building

def build():
    jobs = str(os.cpu_count() or 4)
    steps = [
        ["cmake", "-S", str(REPO / "bench/win32"), "-B", str(BUILD64),
         "--toolchain", str(REPO / "cmake/mingw-w64-x86_64.cmake"), "-DCMAKE_BUILD_TYPE=MinSizeRel"],
        ["cmake", "--build", str(BUILD64), "-j", jobs],
        # The 32-bit program is configured as the mingw32 preset configures it.
        ["cmake", "-S", str(REPO), "-B", str(BUILD32),
         "--toolchain", str(REPO / "cmake/mingw-w64-i686.cmake"), "-DCMAKE_BUILD_TYPE=MinSizeRel",
         "-DVELTO_TESTS=OFF"],
        ["cmake", "--build", str(BUILD32), "-j", jobs, "--target", "velto"],
    ]
    for cmd in steps:
        log("measure-wine:", " ".join(cmd))
        subprocess.run(cmd, check=True, stdout=subprocess.DEVNULL)


def measure_size():
    x64 = BUILD64 / "velto/win32/velto.exe"
    x86 = BUILD32 / "win32/velto.exe"
    return {"velto.exe": x64.stat().st_size, "velto32.exe": x86.stat().st_size}


# ---------------------------------------------------------------- input with time stamps

class XInput:
    """Pointer input through XTest, so that each press and release gets a time stamp on this
    process's monotonic clock, taken right before the request goes to the X server."""

    def __init__(self, display):
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XOpenDisplay.argtypes = [ctypes.c_char_p]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.x11.XCloseDisplay.argtypes = [ctypes.c_void_p]
        self.xtst.XTestFakeMotionEvent.argtypes = [ctypes.c_void_p, ctypes.c_int, ctypes.c_int, ctypes.c_int,
                                                   ctypes.c_ulong]
        self.xtst.XTestFakeButtonEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.dpy = self.x11.XOpenDisplay(display.encode())
        if not self.dpy:
            raise RuntimeError(f"cannot open display {display}")

    def close(self):
        self.x11.XCloseDisplay(self.dpy)

    def move(self, x, y):
        self.xtst.XTestFakeMotionEvent(self.dpy, -1, x, y, 0)
        self.x11.XSync(self.dpy, 0)

    def button(self, down):
        """Presses or releases button 1; returns the time stamp in ms."""
        t = time.monotonic_ns() / 1e6
        self.xtst.XTestFakeButtonEvent(self.dpy, 1, 1 if down else 0, 0)
        self.x11.XSync(self.dpy, 0)
        return t


# ---------------------------------------------------------------- watching the stand-in's log

class LogWatch:
    """Follows the stand-in's log and notes, on this process's monotonic clock, when each line
    was first seen. Polls every 0.2 ms: far finer than any figure read from it."""

    def __init__(self, path):
        self.path = Path(path)
        self.seen = []  # (monotonic ms, LogRecord)
        self._pos = 0
        self._partial = b""

    def poll(self):
        try:
            with open(self.path, "rb") as f:
                f.seek(self._pos)
                data = f.read()
        except FileNotFoundError:
            return
        if not data:
            return
        now = time.monotonic_ns() / 1e6
        self._pos += len(data)
        data = self._partial + data
        lines = data.split(b"\n")
        self._partial = lines.pop()
        for line in lines:
            text = line.decode("latin-1").rstrip("\r")
            if text:
                self.seen.append((now, harness.LogRecord(text)))

    def matching(self, kind, *fields):
        return [(t, r) for t, r in self.seen if r.kind == kind and r.fields[:len(fields)] == list(fields)]

    def wait(self, kind, *fields, count=1, timeout=10.0):
        deadline = time.monotonic() + timeout
        while True:
            self.poll()
            found = self.matching(kind, *fields)
            if len(found) >= count:
                return found[count - 1]
            if time.monotonic() > deadline:
                raise harness.WaitTimeout(f"no {kind} {' '.join(fields)} (#{count}) in {self.path}")
            time.sleep(0.0002)


# ---------------------------------------------------------------- sessions

class Session:
    """The stand-in and velto.exe in fresh folders of the desktop, velto launching the stand-in."""

    def __init__(self, desk, name, velto_settings=None):
        self.desk = desk
        self.dir = desk.work_dir(name)
        self.nav_dir = self.dir / "nav"
        self.nav_dir.mkdir()
        harness.write_standin_ini(self.nav_dir, delay_ms=STANDIN_DELAY_MS)
        settings = {"Path": harness.winpath(self.nav_dir),
                    "Command": harness.winpath(harness.find_exe("standin.exe"))}
        settings.update(velto_settings or {})
        harness.write_velto_ini(self.dir, settings)
        self.log = LogWatch(self.nav_dir / "standin.log")
        self.velto = None
        self.t0 = None

    def start(self):
        exe = harness.find_exe("velto.exe")
        self.t0 = time.monotonic_ns() / 1e6
        self.velto = self.desk.run(exe, cwd=self.dir)
        return self

    def attached(self, timeout=15.0):
        """The Escape that ends the start-up: (time seen here, record)."""
        return self.log.wait("msg", "sub", "keydown", "wparam=27", timeout=timeout)

    def overlay(self):
        return self.desk.find("TfrmVelto")

    def stop(self):
        if self.velto is None:
            return
        if self.velto.poll() is None:
            hwnd = self.overlay()
            if hwnd is not None:
                self.desk.wctl("close", hex(hwnd))
            try:
                self.velto.wait(15)
            except subprocess.TimeoutExpired:
                self.velto.kill()
        self.velto = None


def proc_cpu_ms(pid):
    """User + system time of the whole process (all its threads), from /proc/PID/stat."""
    with open(f"/proc/{pid}/stat") as f:
        fields = f.read().rsplit(")", 1)[1].split()
    return (int(fields[11]) + int(fields[12])) * 1000.0 / CLK_TCK


def proc_sched_ms(pid):
    """Time on the CPU of the process's threads, in nanoseconds summed from schedstat: finer than
    /proc/PID/stat's clock ticks."""
    total = 0
    for task in Path(f"/proc/{pid}/task").iterdir():
        try:
            total += int((task / "schedstat").read_text().split()[0])
        except (FileNotFoundError, ProcessLookupError):
            pass
    return total / 1e6


def proc_status(pid, key):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return None


def wine_start_ms(desk, name):
    """How long Wine takes from the start of a minimal program to its first line of code."""
    d = desk.work_dir(name)
    mark = d / "started"
    exe = harness.find_exe("idle_timer.exe")
    t0 = time.monotonic_ns() / 1e6
    proc = desk.run(exe, cwd=d, args=[f"mark={harness.winpath(mark)}"])
    harness.wait_for(mark.exists, 10, interval=0.0002)
    t = time.monotonic_ns() / 1e6 - t0
    proc.kill()
    return t


def read_values(path):
    values = {}
    for line in Path(path).read_text().splitlines():
        key, _, value = line.partition(" ")
        try:
            values[key] = float(value)
        except ValueError:
            values[key] = value
    return values


def summary(values):
    return {"mean": statistics.fmean(values), "median": statistics.median(values),
            "stdev": statistics.stdev(values) if len(values) > 1 else 0.0,
            "min": min(values), "max": max(values), "n": len(values)}


# ---------------------------------------------------------------- the figures

def measure_probe(desk):
    d = desk.work_dir("probe")
    out = d / "sleep.txt"
    proc = desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                    args=[f"out={harness.winpath(out)}", "sleep", "1000"])
    proc.wait(60)
    result = read_values(out)
    # A message to another process's window and FindWindowA, with a stand-in running.
    standin = desk.run(harness.find_exe("standin.exe"), cwd=d, args=["delay_ms=0", "welcome=0"])
    try:
        harness.wait_for(lambda: desk.find("CDP_FIELD_WND"), 10)
        for what in ("send", "find"):
            out = d / f"{what}.txt"
            proc = desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                            args=[f"out={harness.winpath(out)}", what, "CDP_FIELD_WND", "2000"])
            proc.wait(60)
            result.update(read_values(out))
    finally:
        standin.kill()
    # Launching a program through the shell, as the overlay launches the navigation program.
    out = d / "launch.txt"
    proc = desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                    args=[f"out={harness.winpath(out)}", "launch", harness.winpath(harness.find_exe("idle_timer.exe")),
                          "8"])
    proc.wait(120)
    result.update(read_values(out))
    return result


def measure_startup(desk, runs):
    """Each run: velto.exe started here, the stand-in launched by it; times seen in the log."""
    samples = []
    wine_starts = []
    for i in range(runs + 1):  # the first run warms the session up and is not counted
        s = Session(desk, f"startup{i}").start()
        try:
            t_escape, rec_escape = s.attached()
            t_start, rec_start = s.log.wait("start")
            _, rec_window = s.log.wait("window", "sub")
            _, rec_rect = s.log.wait("rect", "sub", count=2)  # the second: moved by the overlay
            sample = {
                "total": t_escape - s.t0,
                # velto's Wine start, its form, the 20 ms timer, the launch, the stand-in's Wine start
                "to_standin_start": t_start - s.t0,
                # the rest on the stand-in's own clock: its window delay, the overlay's wait for the
                # windows, the 500 ms pause, the moves, the Escape
                "standin_start_to_escape": rec_escape.t - rec_start.t,
                "window_to_escape": rec_escape.t - rec_window.t,
                "move_to_escape": rec_escape.t - rec_rect.t,
            }
        finally:
            s.stop()
        wine = wine_start_ms(desk, f"winestart{i}")
        if i > 0:
            samples.append(sample)
            wine_starts.append(wine)
        log(f"measure-wine: start-up run {i}: {sample['total']:.1f} ms (Wine start of a minimal program "
            f"{wine:.1f} ms)")
    # The same with the stand-in already running: nothing is launched and there is no window
    # delay, so what is left over the 20 ms timer and the 500 ms pause is velto's own Wine start,
    # its set-up and the attachment.
    running = []
    for i in range(runs):
        s = Session(desk, f"startup-running{i}")
        standin = desk.run(harness.find_exe("standin.exe"), cwd=s.nav_dir, args=["delay_ms=0"])
        try:
            s.log.wait("window", "sub")
            time.sleep(0.5)
            s.start()
            t_escape, _ = s.attached()
            running.append(t_escape - s.t0)
        finally:
            s.stop()
            standin.kill()
    floor = 20 + STANDIN_DELAY_MS + 500
    result = {key: summary([s[key] for s in samples]) for key in samples[0]}
    result["already_running"] = summary(running)
    result["already_running_floor_ms"] = 20 + 500
    result["floor_ms"] = floor
    result["wine_start"] = summary(wine_starts)
    result["excess_ms"] = result["total"]["median"] - floor
    # What is left when the two Wine process starts (velto's and the stand-in's) are taken off too.
    result["excess_without_wine_starts_ms"] = result["excess_ms"] - 2 * result["wine_start"]["median"]
    return result


def unfolded(desk, s):
    hwnd = s.overlay()
    rect = desk.rect(hex(hwnd)) if hwnd else None
    return rect is not None and rect[2] - rect[0] > 700


def tap(xin, x, y, hold=0.05):
    xin.move(x, y)
    time.sleep(0.03)
    xin.button(True)
    time.sleep(hold)
    xin.button(False)


def unfold(desk, xin, s):
    """Taps the ball until the overlay is unfolded (a tap can come while the program is busy)."""
    time.sleep(0.5)
    for _ in range(4):
        if unfolded(desk, s):
            break
        tap(xin, *BALL)
        try:
            harness.wait_for(lambda: unfolded(desk, s), 1.5)
        except harness.WaitTimeout:
            continue
    if not unfolded(desk, s):
        raise harness.WaitTimeout("the overlay did not unfold")
    time.sleep(0.5)


def measure_latency(desk, samples):
    s = Session(desk, "latency", {"Window search update": 0}).start()
    xin = XInput(desk.display)
    try:
        s.attached()
        unfold(desk, xin, s)
        tap, click, floor = [], [], []

        def key_up_count():
            s.log.poll()
            return len(s.log.matching("msg", "sub", "keyup", "wparam=113"))

        # Either of the stand-in's windows: the one on top at the spot is the one activated.
        def activations():
            s.log.poll()
            return len([1 for _, r in s.log.matching("activate") if r.fields[1:] == ["1"]])

        def wait_activation(n, timeout=2.0):
            deadline = time.monotonic() + timeout
            while activations() <= n:
                if time.monotonic() > deadline:
                    raise harness.WaitTimeout(f"the stand-in was not activated in {s.log.path}")
                time.sleep(0.0002)
            return [r for _, r in s.log.matching("activate") if r.fields[1:] == ["1"]][n]

        def key(hold):
            """A tap on key Q held for hold seconds (0: down and up at once); returns the time
            stamp of the press, of the release and the key-up record. Under Wine the stand-in,
            once tapped, is raised over the overlay until the overlay has put itself back on top;
            a tap that came before that reached the stand-in instead, and is made again."""
            for _ in range(5):
                xin.move(*KEY_Q)
                time.sleep(0.03)
                n = key_up_count()
                t_down = xin.button(True)
                if hold:
                    time.sleep(hold)
                t_up = xin.button(False)
                try:
                    _, rec = s.log.wait("msg", "sub", "keyup", "wparam=113", count=n + 1, timeout=1.0)
                    return t_down, t_up, rec
                except harness.WaitTimeout:
                    retries.append(1)
                    time.sleep(0.3)
            raise harness.WaitTimeout("a tap on the key did not reach the overlay")

        overlay = s.overlay()

        def overlay_in_front():
            """Under Wine a tapped stand-in window is raised over every other X window, the
            overlay's included, and the overlay does not always get back on top by itself before
            the next tap: it is brought forward from outside, so that every tap on a key starts
            from the same state (the overlay in front and active)."""
            desk.wctl("setfg", hex(overlay))
            time.sleep(0.15)

        def floor_tap():
            """A tap on the stand-in's own window, which it answers by its activation; the time
            from the press to the logged activation."""
            xin.move(*STANDIN_SPOT)
            time.sleep(0.03)
            n = activations()
            t_down = xin.button(True)
            try:
                return wait_activation(n).t - t_down
            finally:
                time.sleep(0.06)
                xin.button(False)
                time.sleep(0.12)

        retries = []
        for i in range(samples + 2):  # the first two of each are warm-up
            # A tap on the key as a finger makes it: down, a pause, up; the key works on the up.
            overlay_in_front()
            _, t_up, rec = key(0.06)
            time.sleep(0.12)
            f = floor_tap()
            if i >= 2:
                tap.append(rec.t - t_up)
                floor.append(f)
            # A click: down and up at once, so the repaint of the pressed key comes in between.
            overlay_in_front()
            t_down, _, rec = key(0)
            time.sleep(0.12)
            f = floor_tap()
            if i >= 2:
                click.append(rec.t - t_down)
                floor.append(f)
        # Each figure is (stand-in's clock) - (this clock): the same unknown offset in all of
        # them, which the differences remove.
        result = {"tap_raw": summary(tap), "click_raw": summary(click), "floor_raw": summary(floor),
                  "taps_repeated": len(retries)}
        result["sendkey_sleep_ms"] = 1.0
        result["tap_over_floor_ms"] = result["tap_raw"]["mean"] - result["floor_raw"]["mean"] - 1.0
        result["click_over_floor_ms"] = result["click_raw"]["mean"] - result["floor_raw"]["mean"] - 1.0
        # The 3 messages of a key to the stand-in, in the stand-in's own clock: key-down to key-up.
        downs = s.log.matching("msg", "sub", "keydown", "wparam=113")
        ups = s.log.matching("msg", "sub", "keyup", "wparam=113")
        spans = [u.t - d.t for (_, d), (_, u) in zip(downs, ups)]
        result["keydown_to_keyup_ms"] = summary(spans)
        return result
    finally:
        xin.close()
        s.stop()


def measure_idle(desk, seconds):
    s = Session(desk, "idle").start()
    xin = XInput(desk.display)
    idle_dir = desk.work_dir("idle-timer")
    floor_proc = desk.run(harness.find_exe("idle_timer.exe"), cwd=idle_dir)
    # The same, making the tracking tick's Windows calls: what the platform charges for them.
    calls_proc = desk.run(harness.find_exe("idle_timer.exe"), cwd=idle_dir, args=["calls=1"])
    try:
        s.attached()
        time.sleep(3)  # first ticks, re-anchoring, settling
        server = int(desk.state["WINE_ENV_SERVER_PID"])
        pids = {"velto": s.velto.pid, "idle_timer": floor_proc.pid, "idle_timer_calls": calls_proc.pid,
                "wineserver": server}
        before = {k: (proc_cpu_ms(p), proc_sched_ms(p)) for k, p in pids.items()}
        time.sleep(seconds)
        after = {k: (proc_cpu_ms(p), proc_sched_ms(p)) for k, p in pids.items()}
        result = {"seconds": seconds}
        for k in pids:
            result[k] = {"cpu_ms": after[k][0] - before[k][0], "sched_ms": after[k][1] - before[k][1]}
        result["ratio_stat"] = result["velto"]["cpu_ms"] / max(result["idle_timer"]["cpu_ms"], 1000.0 / CLK_TCK)
        result["ratio_sched"] = result["velto"]["sched_ms"] / max(result["idle_timer"]["sched_ms"], 1e-3)
        # Peak resident memory: folded since the start, then after unfolding, typing and folding.
        mem = {"velto_folded_hwm_kb": proc_status(s.velto.pid, "VmHWM"),
               "idle_timer_hwm_kb": proc_status(floor_proc.pid, "VmHWM")}
        unfold(desk, xin, s)
        for _ in range(5):
            tap(xin, *KEY_Q)
            time.sleep(0.1)
        tap(xin, *BALL)
        time.sleep(0.5)
        mem["folded_again"] = not unfolded(desk, s)
        mem["velto_used_hwm_kb"] = proc_status(s.velto.pid, "VmHWM")
        mem["velto_rss_kb"] = proc_status(s.velto.pid, "VmRSS")
        mem["idle_timer_rss_kb"] = proc_status(floor_proc.pid, "VmRSS")
        mem["over_floor_kb"] = mem["velto_used_hwm_kb"] - mem["idle_timer_hwm_kb"]
        result["memory"] = mem
        return result
    finally:
        xin.close()
        floor_proc.kill()
        calls_proc.kill()
        s.stop()


def measure_paint(desk, n=300):
    d = desk.work_dir("paint")
    out = d / "paint.txt"
    proc = desk.run(harness.find_exe("paint_bench.exe"), cwd=d, args=[f"out={harness.winpath(out)}", str(n)])
    rc = proc.wait(120)
    result = read_values(out)
    result["exit"] = rc
    return result


def main():
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--skip-build", action="store_true")
    ap.add_argument("--only", default="size,probe,startup,latency,idle,paint")
    ap.add_argument("--idle-seconds", type=float, default=60)
    ap.add_argument("--samples", type=int, default=40)
    ap.add_argument("--startups", type=int, default=5)
    ap.add_argument("--json", default=str(Path(os.environ["VELTO_E2E_DIR"]) / "measure-wine.json"))
    args = ap.parse_args()
    only = set(args.only.split(","))

    if not args.skip_build:
        build()
    results = {}
    if "size" in only:
        results["size"] = measure_size()
    wanted = only & {"probe", "startup", "latency", "idle", "paint"}
    if wanted:
        with harness.WineDesktop() as desk:
            for name in ("probe", "startup", "latency", "idle", "paint"):
                if name not in wanted:
                    continue
                log(f"measure-wine: {name}")
                if name == "probe":
                    results[name] = measure_probe(desk)
                elif name == "startup":
                    results[name] = measure_startup(desk, args.startups)
                elif name == "latency":
                    results[name] = measure_latency(desk, args.samples)
                elif name == "idle":
                    results[name] = measure_idle(desk, args.idle_seconds)
                else:
                    results[name] = measure_paint(desk)
    Path(args.json).parent.mkdir(parents=True, exist_ok=True)
    Path(args.json).write_text(json.dumps(results, indent=2))
    report(results)
    log(f"measure-wine: figures in {args.json}")


def report(r):
    def line(name, value, floor, goal):
        print(f"{name:<44} {value:<30} {floor:<34} {goal}")

    line("figure", "value", "floor", "goal")
    if "size" in r:
        for exe, size in r["size"].items():
            line(f"size {exe}", f"{size / 1024:.0f} KiB", "-", "velto.exe < 1 MB")
    if "probe" in r:
        p = r["probe"]
        line("Wine: Sleep(1)", f"{p['sleep1.mean']:.3f} ms mean", "1 ms asked", "-")
        if "send.mean" in p:
            line("Wine: SendMessage to another process", f"{p['send.mean']:.3f} ms mean", "-", "-")
            line("Wine: FindWindowA", f"{p['find.mean']:.3f} ms mean", "-", "-")
        if "launch.start.median" in p:
            line("Wine: ShellExecuteExA, the call", f"{p['launch.call.median']:.1f} ms median", "-", "-")
            line("Wine: ShellExecuteExA to the child's code", f"{p['launch.start.median']:.1f} ms median", "-", "-")
    if "startup" in r:
        s = r["startup"]
        line("start-up (start to logged Escape)", f"{s['total']['median']:.1f} ms median",
             f"{s['floor_ms']} ms fixed waits", "within 30 ms of floor")
        line("  excess over floor", f"{s['excess_ms']:.1f} ms", "", "")
        line("  of which 2 Wine process starts", f"{2 * s['wine_start']['median']:.1f} ms", "", "")
        line("  excess without them", f"{s['excess_without_wine_starts_ms']:.1f} ms", "", "")
        line("  stand-in start to Escape (its clock)", f"{s['standin_start_to_escape']['median']:.1f} ms",
             f"{STANDIN_DELAY_MS + 500} ms", "")
        line("  velto start to stand-in start", f"{s['to_standin_start']['median']:.1f} ms", "", "")
        line("start-up, stand-in already running", f"{s['already_running']['median']:.1f} ms median",
             f"{s['already_running_floor_ms']} ms fixed waits", "")
    if "latency" in r:
        q = r["latency"]
        line("key latency, tap (from the release)", f"{q['tap_over_floor_ms']:+.2f} ms over floor",
             f"floor tap + 1 ms (n={q['tap_raw']['n']})", "within 0.5 ms of floor")
        line("key latency, click (from the press)", f"{q['click_over_floor_ms']:+.2f} ms over floor",
             "floor tap + 1 ms", "-")
        line("  key-down to key-up at the stand-in", f"{q['keydown_to_keyup_ms']['mean']:.2f} ms mean", "", "")
    if "idle" in r:
        i = r["idle"]
        line(f"idle CPU over {i['seconds']:.0f} s (stat)",
             f"{i['velto']['cpu_ms']:.0f} ms (x{i['ratio_stat']:.2f})",
             f"idle_timer {i['idle_timer']['cpu_ms']:.0f} ms", "<= 1.5 x floor")
        line(f"idle CPU over {i['seconds']:.0f} s (schedstat)",
             f"{i['velto']['sched_ms']:.1f} ms (x{i['ratio_sched']:.2f})",
             f"idle_timer {i['idle_timer']['sched_ms']:.1f} ms", "<= 1.5 x floor")
        line("  minimal program making the tick's calls", f"{i['idle_timer_calls']['sched_ms']:.1f} ms (schedstat)",
             "", "")
        line("  wineserver meanwhile (all programs)", f"{i['wineserver']['sched_ms']:.1f} ms", "", "")
        m = i["memory"]
        line("peak memory VmHWM (after unfold, typing)", f"{m['velto_used_hwm_kb']} kB (+{m['over_floor_kb']} kB)",
             f"idle_timer {m['idle_timer_hwm_kb']} kB", "<= floor + 2 MB")
        line("  folded only", f"{m['velto_folded_hwm_kb']} kB", "", "")
    if "paint" in r:
        p = r["paint"]
        line("paint: compose the unfolded overlay", f"{p['unfolded.compose.median']:.3f} ms median",
             f"(min {p['unfolded.compose.min']:.3f})", "< 2 ms")
        line("  of which clearing + alpha pass", f"{p['unfolded.backdrop.median']:.3f} ms median", "", "")
        line("  hand-over to Wine (UpdateLayeredWindow)", f"{p['unfolded.handover.median']:.3f} ms median", "", "")
        line("  repaint as the program does it", f"{p['unfolded.repaint.median']:.3f} ms median", "", "")
        line("  folded: compose / repaint", f"{p['folded.compose.median']:.3f} / {p['folded.repaint.median']:.3f} ms",
             "", "")


if __name__ == "__main__":
    main()
