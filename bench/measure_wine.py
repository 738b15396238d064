"""Whole-program figures of velto.exe under Wine, each against a floor measured in the same run.

usage: scripts/measure-wine [--skip-build] [--only NAMES] [--idle-seconds S] [--idle-rounds N] [--idle-cpu C]
                            [--idle-setting KEY=VALUE ...] [--calls-seconds S] [--samples N] [--startups N]
                            [--taps N] [--json FILE]

NAMES (comma-separated, default all): size, probe, startup, tap, latency, idle, calls, tapcalls, paint,
looks.

Every figure with a goal is a ratio to (or a difference from) its floor, a minimal program
measured in the same run, interleaved with it: rounds that take the figure and its floor one
after the other, medians over the rounds. The report names the commit it measured and ends with
the goals, each met or missed.

  size     velto.exe (64-bit) and velto32.exe (32-bit), built as scripts/build-windows builds them
  probe    what Wine itself costs: Sleep(1), a message sent to another process, FindWindowW
  startup  start of velto.exe to the launched stand-in's first line, against idle_timer.exe
           launch= (a window, a 20 ms timer, ShellExecuteExW of the stand-in); and to the
           stand-in's logged Escape, against the program's fixed waits (20 ms start-up timer + the
           stand-in's window delay + the 500 ms pause); the start of a minimal Wine program
  tap      synchronous taps on key Q (wine_probe tap: press and release sent to the overlay),
           against the three sends of a key and SendKey's 1 ms sleep to the stand-in
           (wine_probe keys), and against what the platform must do for a tap (wine_probe
           tapfloor: those, the two sends that deliver the press and the release, and two
           hand-overs of Q's rectangle of a layered window of the overlay's size and place);
           the release alone is the key latency
  latency  a tap on a key (XTest, time-stamped) to the stand-in's logged key-up, against a tap on
           a stand-in window itself (its logged activation) plus the 1 ms sleep inside SendKey
  idle     CPU time of the folded overlay over N rounds of S seconds (default 5 x 60 s),
           tracking every 100 ms, against bench/win32/idle_timer.exe (one window, a 100 ms timer)
           and idle_timer calls=1 (the tick's Windows calls) over the same periods, and that floor
           against a second copy of itself (its own spread), and idle_timer calls=2 (every call
           velto's own code makes in a tick, as the relay trace lists them, without velto's code);
           each round starts all of them afresh,
           in an order of its own, and with --idle-cpu C keeps them on CPU C; --idle-setting KEY=VALUE
           (repeatable) runs velto with that line in its VELTO.INI (say "Keyboard opens=caret", to
           set its cost beside the default's, the floors being the same). Peak resident memory
           (VmHWM) after each round's unfolding and typing, its median against idle_timer
           layered=797,447 shell32=1 (a layered window of the unfolded size, its picture, the
           shell's library), and against the same launching a program through the shell
  calls    what the folded overlay asks of the system in S seconds (default 10) against
           idle_timer calls=1 and a second copy of it: system calls by name (strace -c), and the
           program's own calls into Wine's libraries (a second run under WINEDEBUG=+relay)
  tapcalls the calls into Wine's libraries that velto's own code makes for a tap on Q (N taps
           from wine_probe tap, --taps), from a +relay trace, per tap
  paint    bench/win32/paint_bench.exe: compositions of the unfolded overlay, whole and one key;
           one key's hand-over to smaller layered windows over it
  looks    each keyboard look unfolded over the stand-in painting white, black, mid-grey and a busy
           map: every key's caption-to-face contrast (WCAG ratio, read as tests/e2e/caption_contrast.py
           says), minimum and median over the keys, and the bright share over black; with
           --pictures DIR, each look over the map is kept there as keyboard-look-LOOK.png

Runs in a private Wine desktop in $VELTO_E2E_DIR, by default build/perf-wine, with the programs
of build/perf-mingw64 and build/perf-mingw32 (bench/win32/CMakeLists.txt); velto.exe is run over
the stand-in, tapped and watched with the end-to-end tests' own helpers (tests/e2e: harness.py,
velto_run.py, velto_geometry.py). Not part of the test command: the figures depend on the
machine, the ratios much less.

A measurement is a row of MEASUREMENTS: a function that returns its figures (they go to the JSON
file) and one that prints its lines of the table.
"""

import argparse
import ctypes
import json
import os
import random
import signal
import statistics
import subprocess
import sys
import time
from dataclasses import dataclass
from pathlib import Path
from typing import Callable

REPO = Path(__file__).resolve().parents[1]
BUILD64 = REPO / "build/perf-mingw64"
BUILD32 = REPO / "build/perf-mingw32"
# The programs come from these builds only, the 64-bit ones first (harness.find_exe tells the
# two velto.exe apart by their headers).
os.environ.setdefault("VELTO_E2E_DIR", str(REPO / "build/perf-wine"))
os.environ["VELTO_E2E_PATH"] = os.pathsep.join(map(str, (BUILD64, BUILD32)))
sys.path.insert(0, str(REPO / "tests/e2e"))
import caption_contrast  # noqa: E402
import harness  # noqa: E402
import velto_run  # noqa: E402

# The prefix of the work folders (the module name, as velto_run.Run names a folder by its owner's
# module); those of an earlier run are cleared at the start.
MODULE = __name__
STANDIN_DELAY_MS = 300
FOLDED_CLIENT = (32, 32)  # the ball
UNFOLDED_WINDOW = (797, 447)  # over the stand-in's 800 by 450 windows
CLK_TCK = os.sysconf("SC_CLK_TCK")
IDLE_GOAL = 1.1  # the folded overlay's CPU time over the program that makes the tick's calls
MEMORY_GOAL_KB = 512  # the unfolded overlay's peak over a layered window of its size and the shell
TAP_PLATFORM_GOAL = 1.1  # a tap over what the platform must do for one (wine_probe tapfloor)


def log(*args):
    print(*args, file=sys.stderr, flush=True)


# ---------------------------------------------------------------- building

def build():
    jobs = str(min(8, os.cpu_count() or 4))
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


def measured_commit():
    """The commit measured, with "+changes" when the work tree differs from it."""
    head = subprocess.run(["git", "-C", str(REPO), "rev-parse", "--short=12", "HEAD"], capture_output=True,
                          text=True).stdout.strip() or "unknown"
    dirty = subprocess.run(["git", "-C", str(REPO), "status", "--porcelain", "--untracked-files=no"],
                           capture_output=True, text=True).stdout.strip()
    return head + ("+changes" if dirty else "")


def measure_size(_desk, _args):
    x64 = harness.find_exe("velto.exe")
    x86 = harness.find_exe("velto.exe", harness.MACHINE_X86)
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

class LogWatch(harness.StandinLog):
    """The stand-in's log, followed as it grows, with the time on this process's monotonic clock
    at which each line was first seen. Polls every 0.2 ms when waiting for a time: far finer
    than any figure read from it. A velto_run.Run reads it as its own log."""

    def __init__(self, path):
        super().__init__(path)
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
        lines = (self._partial + data).split(b"\n")
        self._partial = lines.pop()  # a line still being written
        for line in lines:
            text = line.decode("latin-1").rstrip("\r")
            if text:
                self.seen.append((now, harness.LogRecord(text)))

    def matching(self, kind, *fields):
        """(time seen, record) of every record of kind whose first fields are fields."""
        self.poll()
        return [(t, r) for t, r in self.seen if r.kind == kind and r.fields[:len(fields)] == list(fields)]

    def records(self, kind=None, *fields):
        if kind is None:
            self.poll()
            return [r for _, r in self.seen]
        return [r for _, r in self.matching(kind, *fields)]

    def wait_seen(self, kind, *fields, count=1, timeout=10.0):
        """(time seen, record) of the count-th record of kind, once it is there."""
        deadline = time.monotonic() + timeout
        while True:
            found = self.matching(kind, *fields)
            if len(found) >= count:
                return found[count - 1]
            if time.monotonic() > deadline:
                raise harness.WaitTimeout(f"no {kind} {' '.join(fields)} (#{count}) in {self.path}")
            time.sleep(0.0002)


# ---------------------------------------------------------------- runs of velto.exe

def work_dir(desk, name):
    return desk.work_dir(f"{MODULE}-{name}")


class Measuring:
    """What a velto_run.Run asks of the test that owns it: the desktop, a name for its work
    folder, and the list of runs to end."""

    def __init__(self, desk, name):
        self.desktop = desk
        self._testMethodName = name
        self.runs = []


def start_velto(desk, name, velto_ini=None):
    """velto.exe started now in a fresh folder of the desktop, launching the stand-in (window
    delay STANDIN_DELAY_MS) there; its log followed with the times lines are seen."""
    run = velto_run.Run(Measuring(desk, name), velto_ini=velto_ini,
                        standin_ini={"delay_ms": STANDIN_DELAY_MS})
    run.log = LogWatch(run.log.path)
    return run


def escape_seen(run, log=None, timeout=15.0):
    """The Escape that ends the start-up: (time seen here, record)."""
    return (log or run.log).wait_seen("msg", "sub", "keydown", "wparam=27", timeout=timeout)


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


def rss_by_mapping(pid):
    """Resident kB of a process by what is mapped: each file by its name, the rest anonymous."""
    by = {}
    name = None
    for row in Path(f"/proc/{pid}/smaps").read_text().splitlines():
        f = row.split()
        if f and "-" in f[0] and len(f) >= 5 and not f[0].endswith(":"):
            name = Path(f[5]).name if len(f) >= 6 else "[anonymous]"
        elif f and f[0] == "Rss:":
            by[name] = by.get(name, 0) + int(f[1])
    return by


def pin_to_cpu(pid, cpu):
    """Keeps every thread of the process on one CPU; threads it starts later inherit that."""
    for tid in os.listdir(f"/proc/{pid}/task"):
        try:
            os.sched_setaffinity(int(tid), {cpu})
        except ProcessLookupError:
            pass  # ended meanwhile


def proc_status(pid, key):
    for line in Path(f"/proc/{pid}/status").read_text().splitlines():
        if line.startswith(key + ":"):
            return int(line.split()[1])
    return None


def wine_start_ms(desk, name):
    """How long Wine takes from the start of a minimal program to its first line of code."""
    d = work_dir(desk, name)
    mark = d / "started"
    exe = harness.find_exe("idle_timer.exe")
    t0 = time.monotonic_ns() / 1e6
    proc = desk.run(exe, cwd=d, args=[f"mark={harness.winpath(mark)}"])
    harness.wait_for(mark.exists, 10, interval=0.0002)
    t = time.monotonic_ns() / 1e6 - t0
    proc.kill()
    return t


def launch_floor_ms(desk, name):
    """A minimal program that makes a window, waits for a 20 ms timer and launches the stand-in
    through the shell: from its start to the stand-in's first line, seen as velto's is."""
    d = work_dir(desk, name)
    harness.write_standin_ini(d, delay_ms=STANDIN_DELAY_MS)
    watch = LogWatch(d / "standin.log")
    t0 = time.monotonic_ns() / 1e6
    proc = desk.run(harness.find_exe("idle_timer.exe"), cwd=d,
                    args=[f"launch={harness.winpath(harness.find_exe('standin.exe'))}"])
    try:
        t_start, rec = watch.wait_seen("start", timeout=15)
        return t_start - t0
    finally:
        proc.kill()
        # The stand-in it launched: asked to go, as a run's end asks it.
        try:
            harness.standin_command(d, "exit 9", wait=False)
        except harness.WaitTimeout:
            pass
        desk.wctl("wait-gone", velto_run.SUB, 3000)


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

def measure_probe(desk, _args):
    d = work_dir(desk, "probe")
    out = d / "sleep.txt"
    proc = desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                    args=[f"out={harness.winpath(out)}", "sleep", "1000"])
    proc.wait(60)
    result = read_values(out)
    # A message to another process's window and FindWindowW, with a stand-in running.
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


def measure_startup(desk, args):
    """Each run: velto.exe started here, the stand-in launched by it; times seen in the log."""
    samples = []
    wine_starts = []
    launch_floors = []
    for i in range(args.startups + 1):  # the first run warms the session up and is not counted
        run = start_velto(desk, f"startup{i}")
        t0 = run.started * 1000
        try:
            t_escape, rec_escape = escape_seen(run)
            t_start, rec_start = run.log.wait_seen("start")
            _, rec_window = run.log.wait_seen("window", "sub")
            _, rec_rect = run.log.wait_seen("rect", "sub", count=2)  # the second: moved by the overlay
            sample = {
                "total": t_escape - t0,
                # velto's Wine start, its form, the 20 ms timer, the launch, the stand-in's Wine start
                "to_standin_start": t_start - t0,
                # the rest on the stand-in's own clock: its window delay, the overlay's wait for the
                # windows, the 500 ms pause, the moves, the Escape
                "standin_start_to_escape": rec_escape.t - rec_start.t,
                "window_to_escape": rec_escape.t - rec_window.t,
                "move_to_escape": rec_escape.t - rec_rect.t,
            }
        finally:
            run.stop()
        wine = wine_start_ms(desk, f"winestart{i}")
        launch = launch_floor_ms(desk, f"launchfloor{i}")
        if i > 0:
            samples.append(sample)
            wine_starts.append(wine)
            launch_floors.append(launch)
        log(f"measure-wine: start-up run {i}: {sample['total']:.1f} ms, to the stand-in's start "
            f"{sample['to_standin_start']:.1f} ms (minimal start-and-launch {launch:.1f} ms, Wine start of a "
            f"minimal program {wine:.1f} ms)")
    # The same with the stand-in already running: nothing is launched and there is no window
    # delay, so what is left over the 20 ms timer and the 500 ms pause is velto's own Wine start,
    # its set-up and the attachment.
    running = []
    for i in range(args.startups):
        nav = work_dir(desk, f"startup-running-nav{i}")
        harness.write_standin_ini(nav, delay_ms=0)
        nav_log = LogWatch(nav / "standin.log")
        standin = desk.run(harness.find_exe("standin.exe"), cwd=nav)
        run = None
        try:
            nav_log.wait_seen("window", "sub")
            time.sleep(0.5)
            run = start_velto(desk, f"startup-running{i}")
            t_escape, _ = escape_seen(run, nav_log)
            running.append(t_escape - run.started * 1000)
        finally:
            standin.kill()  # first: the run's end waits for the navigation windows to go
            if run is not None:
                run.stop()
    floor = 20 + STANDIN_DELAY_MS + 500
    result = {key: summary([s[key] for s in samples]) for key in samples[0]}
    result["already_running"] = summary(running)
    result["already_running_floor_ms"] = 20 + 500
    result["floor_ms"] = floor
    result["wine_start"] = summary(wine_starts)
    result["launch_floor"] = summary(launch_floors)
    # Each run and its floor were taken one after the other: the median of the differences of
    # those pairs, so that a change of the machine's load between runs cancels out.
    result["launch_over_floor_ms"] = statistics.median(
        s["to_standin_start"] - f for s, f in zip(samples, launch_floors))
    result["excess_ms"] = result["total"]["median"] - floor
    # What is left when the two Wine process starts (velto's and the stand-in's) are taken off too.
    result["excess_without_wine_starts_ms"] = result["excess_ms"] - 2 * result["wine_start"]["median"]
    return result


def measure_latency(desk, args):
    samples = args.samples
    run = start_velto(desk, "latency", {"Window search update": 0})
    xin = XInput(desk.display)
    try:
        run.attached(tracking=False)
        g = run.unfold()
        key_q = g.key("Q").centre()
        # The one column of the stand-in's inner window that the unfolded overlay leaves uncovered:
        # just right of the overlay's border.
        standin_spot = (g.client[0] + g.client_size[0] + 1, 300)
        tap, click, floor = [], [], []

        def key_up_count():
            return len(run.log.matching("msg", "sub", "keyup", "wparam=113"))

        # Either of the stand-in's windows: the one on top at the spot is the one activated.
        def activations():
            return len([1 for _, r in run.log.matching("activate") if r.fields[1:] == ["1"]])

        def wait_activation(n, timeout=2.0):
            deadline = time.monotonic() + timeout
            while activations() <= n:
                if time.monotonic() > deadline:
                    raise harness.WaitTimeout(f"the stand-in was not activated in {run.log.path}")
                time.sleep(0.0002)
            return [r for _, r in run.log.matching("activate") if r.fields[1:] == ["1"]][n]

        def key(hold):
            """A tap on key Q held for hold seconds (0: down and up at once); returns the time
            stamp of the press, of the release and the key-up record. Under Wine the stand-in,
            once tapped, is raised over the overlay until the overlay has put itself back on top;
            a tap that came before that reached the stand-in instead, and is made again."""
            for _ in range(5):
                xin.move(*key_q)
                time.sleep(0.03)
                n = key_up_count()
                t_down = xin.button(True)
                if hold:
                    time.sleep(hold)
                t_up = xin.button(False)
                try:
                    _, rec = run.log.wait_seen("msg", "sub", "keyup", "wparam=113", count=n + 1, timeout=1.0)
                    return t_down, t_up, rec
                except harness.WaitTimeout:
                    retries.append(1)
                    time.sleep(0.3)
            raise harness.WaitTimeout("a tap on the key did not reach the overlay")

        overlay = desk.find(velto_run.OVERLAY)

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
            xin.move(*standin_spot)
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
        downs = run.log.matching("msg", "sub", "keydown", "wparam=113")
        ups = run.log.matching("msg", "sub", "keyup", "wparam=113")
        spans = [u.t - d.t for (_, d), (_, u) in zip(downs, ups)]
        result["keydown_to_keyup_ms"] = summary(spans)
        return result
    finally:
        xin.close()
        run.stop()


def measure_tap(desk, args):
    """Rounds of synchronous taps on Q and of the floor, one after the other."""
    run = start_velto(desk, "tap", {"Window search update": 0})
    try:
        run.attached(tracking=False)
        g = run.unfold()
        cx, cy = g.key("Q").centre()
        qx, qy = cx - g.client[0], cy - g.client[1]
        # The platform's floor of a tap: a layered window of the overlay's size and place, handed
        # Q's rectangle twice, besides the two sends and the key's sends and sleep.
        left, top, right, bottom = run.rect()
        q = g.key("Q")
        floor_args = [str(left), str(top), str(right - left), str(bottom - top), str(q.left - left), str(q.top - top),
                      str(q.width), str(q.height)]
        d = work_dir(desk, "tap")
        rounds = {"tap": [], "tap_press": [], "tap_release": [], "held_release": [], "keys": [], "platform": []}
        for i in range(args.rounds):
            out = d / f"keys{i}.txt"
            desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                     args=[f"out={harness.winpath(out)}", "keys", velto_run.SUB, str(args.taps)]).wait(60)
            rounds["keys"].append(read_values(out)["keys.median"])
            out = d / f"tapfloor{i}.txt"
            probe = desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                             args=[f"out={harness.winpath(out)}", "tapfloor", velto_run.SUB, *floor_args,
                                   str(args.taps)])
            # Its peak memory as it goes: a floor of the memory of a window that is handed key-sized
            # parts as the overlay's taps hand them over.
            deadline = time.monotonic() + 120
            rounds.setdefault("platform_hwm_kb", []).append(0)
            while probe.poll() is None and time.monotonic() < deadline:
                try:
                    rounds["platform_hwm_kb"][-1] = max(rounds["platform_hwm_kb"][-1],
                                                        proc_status(probe.pid, "VmHWM") or 0)
                except (FileNotFoundError, ProcessLookupError):
                    break
                time.sleep(0.01)
            probe.wait(10)
            v = read_values(out)
            if "tapfloor.median" not in v:
                raise RuntimeError(f"wine_probe tapfloor: {v}")
            rounds["platform"].append(v["tapfloor.median"])
            out = d / f"tap{i}.txt"
            desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                     args=[f"out={harness.winpath(out)}", "tap", velto_run.OVERLAY, str(qx), str(qy),
                           str(args.taps)]).wait(120)
            v = read_values(out)
            if "tap.median" not in v:
                raise RuntimeError(f"wine_probe tap: {v}")
            rounds["tap"].append(v["tap.median"])
            rounds["tap_press"].append(v["tap.press.median"])
            rounds["tap_release"].append(v["tap.release.median"])
            # A finger holds the key for tens of milliseconds: the press has been drawn when the
            # release comes, which then costs the key's messages and the release's repaint.
            out = d / f"held{i}.txt"
            desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                     args=[f"out={harness.winpath(out)}", "tap", velto_run.OVERLAY, str(qx), str(qy),
                           str(args.taps), "30"]).wait(120)
            rounds["held_release"].append(read_values(out)["tap.release.median"])
            log(f"measure-wine: tap round {i}: tap {v['tap.median']:.2f} ms (its release {v['tap.release.median']:.2f}), "
                f"release after a hold {rounds['held_release'][-1]:.2f} ms, floor {rounds['keys'][-1]:.2f} ms, "
                f"the platform's floor {rounds['platform'][-1]:.2f} ms, load {os.getloadavg()[0]:.1f}")
        result = {k: summary(v) for k, v in rounds.items()}
        result["ratio"] = statistics.median(t / f for t, f in zip(rounds["tap"], rounds["keys"]))
        result["release_over_floor_ms"] = statistics.median(
            t - f for t, f in zip(rounds["held_release"], rounds["keys"]))
        result["velto_hwm_kb"] = proc_status(run.proc.pid, "VmHWM")
        result["platform_ratio"] = statistics.median(t / f for t, f in zip(rounds["tap"], rounds["platform"]))
        result["own_share_ms"] = statistics.median(t - f for t, f in zip(rounds["tap"], rounds["platform"]))
        result["load"] = os.getloadavg()
        # Every tap reached the stand-in as its three messages.
        result["keyups_logged"] = len(run.log.matching("msg", "sub", "keyup", "wparam=113"))
        return result
    finally:
        run.stop()


def idle_settings(args):
    """The --idle-setting lines as VELTO.INI keys and values."""
    out = {}
    for item in args.idle_setting:
        key, sep, value = item.partition("=")
        if not sep:
            raise SystemExit(f"--idle-setting {item!r}: not KEY=VALUE")
        out[key.strip()] = value.strip()
    return out


def measure_idle(desk, args):
    """Each round starts velto and the floors afresh, in an order of its own: the 100 ms timers of
    programs that run together keep the phase they started with, and two copies of one program
    differ by up to a fifth for a whole run by that alone. Rounds of fresh starts make their median
    a median over phases as well."""
    seconds = args.idle_seconds
    idle_dir = work_dir(desk, "idle-timer")
    exe = harness.find_exe("idle_timer.exe")
    # The floors of the unfolded overlay's memory, started once: a layered window of its size
    # with its picture and the shell's library; and the same, launching a program through the
    # shell as the overlay launches the navigation program (wine_probe without arguments ends at
    # once), to show what the launch itself leaves resident.
    w, h = UNFOLDED_WINDOW
    layered_proc = desk.run(exe, cwd=idle_dir, args=[f"layered={w},{h}", "shell32=1"])
    launch_proc = desk.run(exe, cwd=idle_dir, args=[f"layered={w},{h}", "shell32=1",
                                                   f"launch={harness.winpath(harness.find_exe('wine_probe.exe'))}"])
    order = random.Random(24)
    rounds, hwm, procs = [], [], []
    run = None
    server = int(desk.state["WINE_ENV_SERVER_PID"])
    mem = {}
    try:
        for i in range(args.idle_rounds):
            run = start_velto(desk, f"idle{i}", velto_ini=idle_settings(args))
            run.attached()
            # The floors: one window and a 100 ms timer; the same making the tracking tick's
            # Windows calls, what the platform charges for them; and a second copy of that, whose
            # ratio to the first is the spread the overlay's ratio is to be read against.
            kinds = [("idle_timer", []), ("idle_timer_calls", ["calls=1"]), ("idle_timer_calls_twin", ["calls=1"]),
                     ("idle_timer_own_calls", ["calls=2"])]
            order.shuffle(kinds)
            started = {k: desk.run(exe, cwd=idle_dir, args=a) for k, a in kinds}
            procs = list(started.values())
            time.sleep(3)  # first ticks, re-anchoring, settling
            pids = {"velto": run.proc.pid, **{k: p.pid for k, p in started.items()}, "wineserver": server}
            if args.idle_cpu >= 0:
                # One core for every program compared: a core's own state (its clock, how deep it
                # sleeps between ticks) would otherwise weigh in a program's cost.
                for k, pid in pids.items():
                    if k != "wineserver":
                        pin_to_cpu(pid, args.idle_cpu)
            before = {k: (proc_cpu_ms(p), proc_sched_ms(p)) for k, p in pids.items()}
            time.sleep(seconds)
            after = {k: (proc_cpu_ms(p), proc_sched_ms(p)) for k, p in pids.items()}
            r = {k: {"cpu_ms": after[k][0] - before[k][0], "sched_ms": after[k][1] - before[k][1]} for k in pids}
            r["start_order"] = [k for k, _ in kinds]
            rounds.append(r)
            # Peak resident memory: folded since the start, then after unfolding, typing and folding.
            folded_hwm = proc_status(run.proc.pid, "VmHWM")
            g = run.unfold()
            left, top, right, bottom = run.rect()
            mem["unfolded_window"] = [right - left, bottom - top]
            for _ in range(5):
                run.tap(g, "Q")
            unfolded_rss = rss_by_mapping(run.proc.pid)
            desk.click(*g.ball_centre())
            try:
                run.wait_overlay(client=FOLDED_CLIENT)
                mem["folded_again"] = True
            except harness.WaitTimeout:
                mem["folded_again"] = False
            hwm.append({"folded": folded_hwm, "used": proc_status(run.proc.pid, "VmHWM"),
                        "idle_timer": proc_status(started["idle_timer"].pid, "VmHWM")})
            log(f"measure-wine: idle round {i}: velto {r['velto']['sched_ms']:.1f} ms, idle_timer "
                f"{r['idle_timer']['sched_ms']:.1f} ms, with the tick's calls {r['idle_timer_calls']['sched_ms']:.1f} "
                f"and {r['idle_timer_calls_twin']['sched_ms']:.1f} ms, with velto's calls "
                f"{r['idle_timer_own_calls']['sched_ms']:.1f} ms, peak memory {hwm[-1]['used']} kB, "
                f"load {os.getloadavg()[0]:.1f}")
            for p in procs:
                p.kill()
            run.stop()
        keys = ["velto", "idle_timer", "idle_timer_calls", "idle_timer_calls_twin", "idle_timer_own_calls", "wineserver"]
        result = {"seconds": seconds, "rounds": rounds, "pinned_cpu": args.idle_cpu,
                  "velto_settings": idle_settings(args)}
        for k in keys:
            result[k] = {"cpu_ms": statistics.median(r[k]["cpu_ms"] for r in rounds),
                         "sched_ms": statistics.median(r[k]["sched_ms"] for r in rounds)}
        result["ratio_sched"] = statistics.median(
            r["velto"]["sched_ms"] / max(r["idle_timer"]["sched_ms"], 1e-3) for r in rounds)
        result["ratio_calls"] = statistics.median(
            r["velto"]["sched_ms"] / max(r["idle_timer_calls"]["sched_ms"], 1e-3) for r in rounds)
        # The floor against its twin, round by round: the median, and the farthest either way.
        twin = [r["idle_timer_calls_twin"]["sched_ms"] / max(r["idle_timer_calls"]["sched_ms"], 1e-3) for r in rounds]
        result["floor_twin_ratio"] = {"median": statistics.median(twin), "min": min(twin), "max": max(twin)}
        # What the platform charges for every call the overlay makes, without the overlay's code.
        result["ratio_own_calls"] = statistics.median(
            r["velto"]["sched_ms"] / max(r["idle_timer_own_calls"]["sched_ms"], 1e-3) for r in rounds)
        result["own_calls_over_calls"] = statistics.median(
            r["idle_timer_own_calls"]["sched_ms"] / max(r["idle_timer_calls"]["sched_ms"], 1e-3) for r in rounds)
        # Over the mean of the two copies of the floor, which halves the floor's own spread.
        result["ratio_calls_both"] = statistics.median(
            r["velto"]["sched_ms"] / max((r["idle_timer_calls"]["sched_ms"] + r["idle_timer_calls_twin"]["sched_ms"]) / 2,
                                         1e-3) for r in rounds)
        velto = [r["velto"]["sched_ms"] / max(r["idle_timer_calls"]["sched_ms"], 1e-3) for r in rounds]
        result["ratio_calls_rounds"] = {"min": min(velto), "max": max(velto)}
        result["load"] = os.getloadavg()
        mem["velto_folded_hwm_kb"] = statistics.median(m["folded"] for m in hwm)
        mem["velto_used_hwm_kb"] = statistics.median(m["used"] for m in hwm)
        mem["velto_used_hwm_rounds_kb"] = [m["used"] for m in hwm]
        mem["idle_timer_hwm_kb"] = statistics.median(m["idle_timer"] for m in hwm)
        mem["layered_floor_hwm_kb"] = proc_status(layered_proc.pid, "VmHWM")
        mem["launch_floor_hwm_kb"] = proc_status(launch_proc.pid, "VmHWM")
        mem["over_floor_kb"] = mem["velto_used_hwm_kb"] - mem["idle_timer_hwm_kb"]
        mem["over_layered_floor_kb"] = mem["velto_used_hwm_kb"] - mem["layered_floor_hwm_kb"]
        mem["over_launch_floor_kb"] = mem["velto_used_hwm_kb"] - mem["launch_floor_hwm_kb"]
        # Where the difference is, unfolded after the last round's taps: resident kB by mapping,
        # velto's over the floor's.
        mine, floor = unfolded_rss, rss_by_mapping(layered_proc.pid)
        diff = {k: mine.get(k, 0) - floor.get(k, 0) for k in set(mine) | set(floor)}
        mem["rss_over_floor_by_mapping_kb"] = dict(sorted(((k, v) for k, v in diff.items() if v), key=lambda kv: -abs(kv[1])))
        launch_rss = rss_by_mapping(launch_proc.pid)
        diff = {k: launch_rss.get(k, 0) - floor.get(k, 0) for k in set(launch_rss) | set(floor)}
        mem["launch_over_floor_by_mapping_kb"] = dict(sorted(((k, v) for k, v in diff.items() if v),
                                                             key=lambda kv: -abs(kv[1])))
        result["memory"] = mem
        return result
    finally:
        for p in procs:
            p.kill()
        layered_proc.kill()
        launch_proc.kill()
        if run is not None:
            run.stop()


def strace_counts(path):
    """{syscall: calls} from the summary that strace -c wrote."""
    counts = {}
    for row in Path(path).read_text().splitlines():
        f = row.split()
        if len(f) >= 5 and f[0][0].isdigit() and f[-1] != "total":
            counts[f[-1]] = int(f[3])
    return counts


def relay_counts(path, start, seconds):
    """{function: calls} of the program's own calls into the system (return address in its image,
    0x140000000 up), in the seconds of a +relay,+timestamp trace that follow start (its size then)."""
    counts = {}
    with open(path, "rb") as f:
        f.seek(start)
        data = f.read().decode("latin-1")
    first = None
    for row in data.splitlines():
        at = row.find(":Call ")
        if at < 0:
            continue
        try:
            t = float(row.split(":", 1)[0])
        except ValueError:
            continue
        first = t if first is None else first
        if t - first > seconds:
            break
        if " ret=14" not in row:
            continue
        name = row[at + 6:].split("(", 1)[0]
        counts[name] = counts.get(name, 0) + 1
    return counts


def measure_calls(desk, args):
    """What the folded overlay asks of the system in a fixed window, against the program that
    makes the tick's calls and a second copy of it: system calls (strace -c; under Wine a request to
    the server is a write and a read) and, in a second run with Wine's relay trace, the calls into
    the system's libraries from the program's own code."""
    seconds = args.calls_seconds
    result = {"seconds": seconds}
    d = work_dir(desk, "calls")
    run = start_velto(desk, "calls")
    floors = [desk.run(harness.find_exe("idle_timer.exe"), cwd=d, args=["calls=1"]) for _ in range(2)]
    try:
        run.attached()
        time.sleep(3)
        names = {"velto": run.proc.pid, "floor": floors[0].pid, "floor_twin": floors[1].pid}
        tracers = {}
        for name, pid in names.items():
            out = d / f"strace-{name}.txt"
            tracers[name] = (subprocess.Popen(["strace", "-f", "-c", "-o", str(out), "-p", str(pid)],
                                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL), out)
        time.sleep(seconds)
        for tracer, _ in tracers.values():
            tracer.send_signal(signal.SIGINT)
        for name, (tracer, out) in tracers.items():
            tracer.wait(30)
            result.setdefault("syscalls", {})[name] = strace_counts(out)
    except FileNotFoundError:
        result["syscalls"] = None  # no strace
    finally:
        for f in floors:
            f.kill()
        run.stop()
    # The relay trace: the overlay over a stand-in it finds running (so that the stand-in's own
    # trace is not mixed in), the floor beside it.
    nav = work_dir(desk, "calls-nav")
    harness.write_standin_ini(nav, delay_ms=0)
    standin = desk.run(harness.find_exe("standin.exe"), cwd=nav)
    saved = desk.env.get("WINEDEBUG")
    run = floor = None
    try:
        harness.wait_for(lambda: desk.find(velto_run.SUB), 10)
        desk.env["WINEDEBUG"] = "+relay,+timestamp"
        try:
            run = start_velto(desk, "calls-relay")
            run.log = LogWatch(nav / "standin.log")
            floor = desk.run(harness.find_exe("idle_timer.exe"), cwd=d, args=["calls=1"], output=d / "floor-relay.out")
        finally:
            desk.env["WINEDEBUG"] = saved
        run.attached()
        time.sleep(3)
        paths = {"velto": run.dir / "velto.out", "floor": d / "floor-relay.out"}
        marks = {k: p.stat().st_size for k, p in paths.items()}
        time.sleep(seconds + 1)
        result["relay"] = {k: relay_counts(p, marks[k], seconds) for k, p in paths.items()}
    finally:
        if floor is not None:
            floor.kill()
        standin.kill()
        if run is not None:
            run.stop()
    result["load"] = os.getloadavg()
    return result


def measure_tapcalls(desk, args):
    """The calls into the system that velto's own code makes for a tap on Q, from Wine's relay
    trace: velto unfolded over a stand-in it finds running (so that the stand-in's trace is not
    mixed in), tracking off, wine_probe tap sending it the taps."""
    taps = args.taps
    nav = work_dir(desk, "tapcalls-nav")
    harness.write_standin_ini(nav, delay_ms=0)
    standin = desk.run(harness.find_exe("standin.exe"), cwd=nav)
    saved = desk.env.get("WINEDEBUG")
    run = None
    try:
        harness.wait_for(lambda: desk.find(velto_run.SUB), 10)
        desk.env["WINEDEBUG"] = "+relay,+timestamp"
        try:
            run = start_velto(desk, "tapcalls-relay", {"Window search update": 0})
        finally:
            desk.env["WINEDEBUG"] = saved
        run.log = LogWatch(nav / "standin.log")
        run.attached(tracking=False)
        g = run.unfold()
        time.sleep(1)
        cx, cy = g.key("Q").centre()
        trace = run.dir / "velto.out"
        mark = trace.stat().st_size
        d = work_dir(desk, "tapcalls")
        out = d / "tap.txt"
        desk.run(harness.find_exe("wine_probe.exe"), cwd=d,
                 args=[f"out={harness.winpath(out)}", "tap", velto_run.OVERLAY, str(cx - g.client[0]),
                       str(cy - g.client[1]), str(taps)]).wait(600)
        time.sleep(1)
        counts = relay_counts(trace, mark, float("inf"))
        return {"taps": taps, "calls": counts, "per_tap": {k: v / taps for k, v in counts.items()},
                "keyups_logged": len(run.log.matching("msg", "sub", "keyup", "wparam=113"))}
    finally:
        standin.kill()
        if run is not None:
            run.stop()


def report_tapcalls(t):
    per = t["per_tap"]
    line(f"a tap on Q, velto's calls (relay, {t['taps']} taps)", f"{sum(per.values()):.1f} a tap", "", "")
    for name, n in sorted(per.items(), key=lambda kv: (-kv[1], kv[0])):
        if n >= 0.5:
            line(f"    {name}"[:44], f"{n:.1f}", "", "")


def report_calls(c):
    s = c["seconds"]
    sc = c.get("syscalls")
    if sc:
        def per_s(who, names=None):
            return sum(v for k, v in sc[who].items() if names is None or k in names) / s
        server = ("write", "writev")
        line(f"idle calls folded, {s:.0f} s: system calls", f"{per_s('velto'):.1f}/s",
             f"tick's calls {per_s('floor'):.1f}/s, twin {per_s('floor_twin'):.1f}/s", "")
        line("  of which requests to the server", f"{per_s('velto', server):.1f}/s",
             f"{per_s('floor', server):.1f}/s, twin {per_s('floor_twin', server):.1f}/s", "")
        for name in sorted(set(sc["velto"]) | set(sc["floor"])):
            line(f"    {name}", f"{sc['velto'].get(name, 0) / s:.1f}/s", f"{sc['floor'].get(name, 0) / s:.1f}/s", "")
    relay = c.get("relay")
    if relay:
        line("  the program's calls into the system", f"{sum(relay['velto'].values()) / s:.1f}/s",
             f"{sum(relay['floor'].values()) / s:.1f}/s", "")
        for name in sorted(set(relay["velto"]) | set(relay["floor"])):
            line(f"    {name}", f"{relay['velto'].get(name, 0) / s:.1f}/s", f"{relay['floor'].get(name, 0) / s:.1f}/s",
                 "")


def measure_paint(desk, _args, n=300):
    d = work_dir(desk, "paint")
    out = d / "paint.txt"
    proc = desk.run(harness.find_exe("paint_bench.exe"), cwd=d, args=[f"out={harness.winpath(out)}", str(n)])
    rc = proc.wait(120)
    result = read_values(out)
    result["exit"] = rc
    return result


def measure_looks(desk, args):
    figures = {}
    for look in caption_contrast.LOOKS:
        run = velto_run.Run(Measuring(desk, f"look-{look}"), velto_ini={"Keyboard look": look})
        try:
            run.attached(ball=look != "night")  # the night's dimmed ball is not the red looked for
            g = run.unfold()
            figures[look] = caption_contrast.measure(run, g)
            if args.pictures:
                left, top, right, bottom = run.rect()
                out = Path(args.pictures) / f"keyboard-look-{look}.png"
                out.parent.mkdir(parents=True, exist_ok=True)
                subprocess.run(["/usr/bin/convert", str(run.dir / "look-map.png"), "-strip", "-crop",
                                f"{right - left}x{bottom - top}+{left}+{top}", "+repage", str(out)], check=True)
        finally:
            run.stop()
    return figures


def line(name, value, floor, goal):
    print(f"{name:<44} {value:<30} {floor:<34} {goal}")


def report_size(r):
    for exe, size in r.items():
        line(f"size {exe}", f"{size / 1024:.0f} KiB", "-", "velto.exe < 400 KB" if exe == "velto.exe" else "-")


def report_probe(p):
    line("Wine: Sleep(1)", f"{p['sleep1.mean']:.3f} ms mean", "1 ms asked", "-")
    if "send.mean" in p:
        line("Wine: SendMessage to another process", f"{p['send.mean']:.3f} ms mean", "-", "-")
        line("Wine: FindWindowW", f"{p['find.mean']:.3f} ms mean", "-", "-")
    if "launch.start.median" in p:
        line("Wine: ShellExecuteExW, the call", f"{p['launch.call.median']:.1f} ms median", "-", "-")
        line("Wine: ShellExecuteExW to the child's code", f"{p['launch.start.median']:.1f} ms median", "-", "-")


def report_startup(s):
    line("start-up: start to the stand-in's first line", f"{s['to_standin_start']['median']:.1f} ms median",
         f"start-and-launch {s['launch_floor']['median']:.1f} ms", "<= floor + 30 ms")
    line("  over the floor (median of the pairs)", f"{s['launch_over_floor_ms']:+.1f} ms", "", "")
    line("start-up (start to logged Escape)", f"{s['total']['median']:.1f} ms median",
         f"{s['floor_ms']} ms fixed waits", "-")
    line("  excess over the fixed waits", f"{s['excess_ms']:.1f} ms", "", "")
    line("  of which 2 Wine process starts", f"{2 * s['wine_start']['median']:.1f} ms", "", "")
    line("  stand-in start to Escape (its clock)", f"{s['standin_start_to_escape']['median']:.1f} ms",
         f"{STANDIN_DELAY_MS + 500} ms", "")
    line("start-up, stand-in already running", f"{s['already_running']['median']:.1f} ms median",
         f"{s['already_running_floor_ms']} ms fixed waits", "")


def report_tap(t):
    line("synchronous tap on Q (press + release)", f"{t['tap']['median']:.2f} ms (x{t['ratio']:.2f})",
         f"3 sends + Sleep(1) {t['keys']['median']:.2f} ms", "<= 2 x floor")
    line("key latency: release handled to key-up", f"{t['held_release']['median']:.2f} ms "
         f"({t['release_over_floor_ms']:+.2f})", "same floor", "<= floor + 3 ms")
    line("  the tap's press / its release", f"{t['tap_press']['median']:.2f} / {t['tap_release']['median']:.2f} ms",
         "", "")
    if "platform_ratio" in t:
        line("tap on Q against the platform's floor", f"x{t['platform_ratio']:.2f}",
             f"2 hand-overs + 5 sends + Sleep(1) {t['platform']['median']:.2f} ms", f"<= {TAP_PLATFORM_GOAL} x floor")
        line("  velto's own share (median of the rounds)", f"{t['own_share_ms']:+.2f} ms", f"load {t['load'][0]:.1f}", "")
    if "platform_hwm_kb" in t:
        line("  peak memory after the taps (VmHWM)", f"{t['velto_hwm_kb']} kB",
             f"the platform's floor {t['platform_hwm_kb']['max']:.0f} kB", "")


def report_latency(q):
    line("key latency, XTest tap (from the release)", f"{q['tap_over_floor_ms']:+.2f} ms over floor",
         f"floor tap + 1 ms (n={q['tap_raw']['n']})", "-")
    line("key latency, XTest click (from the press)", f"{q['click_over_floor_ms']:+.2f} ms over floor",
         "floor tap + 1 ms", "-")
    line("  key-down to key-up at the stand-in", f"{q['keydown_to_keyup_ms']['mean']:.2f} ms mean", "", "")


def report_idle(i):
    rounds = len(i.get("rounds", [])) or 1
    if i.get("velto_settings"):
        print("  velto's VELTO.INI for the idle rounds: "
              + ", ".join(f"{k}={v}" for k, v in i["velto_settings"].items()))
    line(f"idle CPU folded, {rounds} x {i['seconds']:.0f} s (schedstat)",
         f"{i['velto']['sched_ms']:.1f} ms (x{i['ratio_calls']:.2f})",
         f"tick's calls {i['idle_timer_calls']['sched_ms']:.1f} ms", f"<= {IDLE_GOAL} x floor")
    if "floor_twin_ratio" in i:
        t, v = i["floor_twin_ratio"], i["ratio_calls_rounds"]
        line("  the rounds' ratios, least / most", f"x{v['min']:.2f} / x{v['max']:.2f}", "", "")
        line("  the floor's own spread (a second copy)", f"x{t['median']:.2f} (x{t['min']:.2f} to x{t['max']:.2f})",
             f"load {i['load'][0]:.1f}", "")
    if "ratio_calls_both" in i:
        line("  over the mean of the floor's two copies", f"x{i['ratio_calls_both']:.2f}", "", "")
    if "ratio_own_calls" in i:
        line("  over a floor making all velto's calls", f"x{i['ratio_own_calls']:.2f}",
             f"idle_timer calls=2 {i['idle_timer_own_calls']['sched_ms']:.1f} ms", "")
        line("    that floor over the tick's calls", f"x{i['own_calls_over_calls']:.2f}", "", "")
    line("  against idle_timer alone", f"x{i['ratio_sched']:.2f}", f"idle_timer {i['idle_timer']['sched_ms']:.1f} ms",
         "")
    line("  wineserver meanwhile (all programs)", f"{i['wineserver']['sched_ms']:.1f} ms", "", "")
    m = i["memory"]
    line("peak memory VmHWM unfolded, typed (median)", f"{m['velto_used_hwm_kb']:.0f} kB "
         f"({m['over_layered_floor_kb']:+.0f} kB)", f"layered + shell32 {m['layered_floor_hwm_kb']} kB",
         f"<= floor + {MEMORY_GOAL_KB} kB")
    if "launch_floor_hwm_kb" in m:
        line("  the rounds' peaks", " ".join(str(v) for v in m["velto_used_hwm_rounds_kb"]), "kB", "")
        line("  over a floor that launches a program too", f"{m['over_launch_floor_kb']:+.0f} kB",
             f"and a launch {m['launch_floor_hwm_kb']} kB", "")
    for name, kb in list(m.get("launch_over_floor_by_mapping_kb", {}).items())[:4]:
        line(f"  the launching floor's, resident: {name}"[:44], f"{kb:+} kB", "", "")
    line("  over idle_timer", f"{m['over_floor_kb']:+.0f} kB", f"idle_timer {m['idle_timer_hwm_kb']:.0f} kB", "")
    line("  folded only", f"{m['velto_folded_hwm_kb']:.0f} kB", "", "")
    for name, kb in list(m.get("rss_over_floor_by_mapping_kb", {}).items())[:8]:
        line(f"  resident over the floor, unfolded: {name}"[:44], f"{kb:+} kB", "", "")


def report_paint(p):
    line("paint: compose the unfolded overlay", f"{p['unfolded.compose.median']:.3f} ms median",
         f"(min {p['unfolded.compose.min']:.3f})", "-")
    line("  of which clearing + alpha pass", f"{p['unfolded.backdrop.median']:.3f} ms median", "", "")
    line("  hand-over to Wine (UpdateLayeredWindow)", f"{p['unfolded.handover.median']:.3f} ms median", "", "")
    line("  repaint as the program does it", f"{p['unfolded.repaint.median']:.3f} ms median", "", "")
    if "unfolded.key.repaint.median" in p:
        line("paint: one key: compose / hand-over", f"{p['unfolded.key.compose.median']:.3f} / "
             f"{p['unfolded.key.handover.median']:.3f} ms", "", "")
        line("  one key's repaint as the program does it", f"{p['unfolded.key.repaint.median']:.3f} ms median",
             f"x{p['unfolded.key.repaint.median'] / p['unfolded.repaint.median']:.2f} of the whole", "")
    if "unfolded.band50.key.handover.median" in p:
        form = p["unfolded.rounds.form.key.handover.median"]
        line("paint: Q's hand-over after a pause: form", f"{form:.3f} ms median", "", "")
        for name, label in (("band50", "797 x 50"), ("band100", "797 x 100"), ("band447", "797 x 447"),
                            ("keywindow", "key-sized")):
            v = p[f"unfolded.{name}.key.handover.median"]
            line(f"  to a {label} window of its own", f"{v:.3f} ms median", f"x{v / form:.2f} of the form's", "")
    line("  folded: compose / repaint", f"{p['folded.compose.median']:.3f} / {p['folded.repaint.median']:.3f} ms",
         "", "")


def report_looks(looks):
    print()
    for row in caption_contrast.table(looks):
        print(row)


def goals(results):
    """(goal, figure, met) for every goal whose figures were taken."""
    out = []
    if "size" in results:
        size = results["size"]["velto.exe"]
        out.append(("velto.exe under 400 KB", f"{size / 1024:.0f} KiB", size < 400 * 1024))
    if "tap" in results:
        t = results["tap"]
        out.append(("one synchronous tap <= 2 x (3 sends + 1 ms sleep)", f"x{t['ratio']:.2f}", t["ratio"] <= 2))
        out.append(("key latency <= (3 sends + 1 ms sleep) + 3 ms", f"{t['release_over_floor_ms']:+.2f} ms",
                    t["release_over_floor_ms"] <= 3))
        if "platform_ratio" in t:
            out.append((f"tap <= {TAP_PLATFORM_GOAL} x the platform's floor of a tap", f"x{t['platform_ratio']:.2f}",
                        t["platform_ratio"] <= TAP_PLATFORM_GOAL))
    if "idle" in results:
        i = results["idle"]
        out.append((f"idle CPU folded <= {IDLE_GOAL} x the tick's calls", f"x{i['ratio_calls']:.2f}",
                    i["ratio_calls"] <= IDLE_GOAL))
        m = i["memory"]
        out.append((f"peak memory <= layered window + shell32 + {MEMORY_GOAL_KB} kB", f"{m['over_layered_floor_kb']:+.0f} kB",
                    m["over_layered_floor_kb"] <= MEMORY_GOAL_KB))
    if "startup" in results:
        s = results["startup"]
        out.append(("start to launched program <= start-and-launch + 30 ms", f"{s['launch_over_floor_ms']:+.1f} ms",
                    s["launch_over_floor_ms"] <= 30))
    if "looks" in results:
        looks = results["looks"]
        night = min(looks["night"][b]["min"] for b in caption_contrast.BACKGROUNDS)
        out.append(("night: caption contrast >= 4.5:1 over every background", f"{night:.2f}:1", night >= 4.5))
        share = looks["night"]["black"]["bright_share"]
        out.append(("night: bright share over black <= 5 %", f"{100 * share:.1f} %", share <= 0.05))
        sun = min(looks["sunlight"][b]["min"] for b in caption_contrast.BACKGROUNDS)
        out.append(("sunlight: caption contrast >= 7:1 over every background", f"{sun:.2f}:1", sun >= 7))
    return out


@dataclass(frozen=True)
class Measurement:
    name: str
    measure: Callable  # (desktop or None, arguments) -> figures, a dict that goes to the JSON file
    report: Callable   # (figures) -> prints its lines of the table
    on_desktop: bool = True  # runs programs in the Wine desktop


# In the order they run and are reported.
MEASUREMENTS = [
    Measurement("size", measure_size, report_size, on_desktop=False),
    Measurement("probe", measure_probe, report_probe),
    Measurement("startup", measure_startup, report_startup),
    Measurement("tap", measure_tap, report_tap),
    Measurement("latency", measure_latency, report_latency),
    Measurement("idle", measure_idle, report_idle),
    Measurement("calls", measure_calls, report_calls),
    Measurement("tapcalls", measure_tapcalls, report_tapcalls),
    Measurement("paint", measure_paint, report_paint),
    Measurement("looks", measure_looks, report_looks),
]


def main():
    names = [m.name for m in MEASUREMENTS]
    ap = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    ap.add_argument("--skip-build", action="store_true")
    ap.add_argument("--only", default=",".join(names))
    ap.add_argument("--idle-seconds", type=float, default=60)
    ap.add_argument("--idle-rounds", type=int, default=5)
    ap.add_argument("--idle-cpu", type=int, default=-1,
                    help="the CPU that the idle measurement keeps the programs it measures on; -1: none")
    ap.add_argument("--idle-setting", action="append", default=[], metavar="KEY=VALUE",
                    help="a VELTO.INI line for velto's idle rounds (repeatable)")
    ap.add_argument("--calls-seconds", type=float, default=10)
    ap.add_argument("--taps", type=int, default=40, help="taps in a round of the tap measurement")
    ap.add_argument("--rounds", type=int, default=5, help="rounds of the tap measurement")
    ap.add_argument("--samples", type=int, default=40)
    ap.add_argument("--startups", type=int, default=7)
    ap.add_argument("--pictures", help="folder for the looks' pictures over the busy map")
    ap.add_argument("--json", default=str(Path(os.environ["VELTO_E2E_DIR"]) / "measure-wine.json"))
    args = ap.parse_args()
    only = set(args.only.split(","))
    unknown = only - set(names)
    if unknown:
        ap.error(f"no measurement {', '.join(sorted(unknown))}; there are {', '.join(names)}")
    chosen = [m for m in MEASUREMENTS if m.name in only]

    if not args.skip_build:
        build()
    results = {"commit": measured_commit()}
    for m in chosen:
        if not m.on_desktop:
            results[m.name] = m.measure(None, args)
    on_desktop = [m for m in chosen if m.on_desktop]
    if on_desktop:
        desk = velto_run.start_module_desktop(MODULE)
        try:
            for m in on_desktop:
                log(f"measure-wine: {m.name}")
                results[m.name] = m.measure(desk, args)
        finally:
            velto_run.stop_module_desktop(MODULE)
    Path(args.json).parent.mkdir(parents=True, exist_ok=True)
    Path(args.json).write_text(json.dumps(results, indent=2))
    report(results)
    log(f"measure-wine: figures in {args.json}")


def report(results):
    print(f"measured: commit {results.get('commit', 'unknown')}")
    line("figure", "value", "floor", "goal")
    for m in MEASUREMENTS:
        if m.name in results:
            m.report(results[m.name])
    print()
    for goal, figure, met in goals(results):
        print(f"{goal:<58} {figure:<14} {'met' if met else 'MISSED'}")


if __name__ == "__main__":
    main()
