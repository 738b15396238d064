"""Helpers for the end-to-end tests that run our Windows programs under Wine.

A WineDesktop is a private Wine prefix on its own Xvfb display (with a
compositing manager, so that layered windows blend) and a persistent
wineserver; scripts/wine-env does the setting up and tearing down, this module
drives it and adds what the tests need: starting programs, the wctl probe,
clicks, screenshots with pixel reads, the stand-in's log and commands, and
INI files.

Waiting is always bounded: wait_for() polls a predicate and fails the test
with WaitTimeout when time runs out; wait_with_progress() fails only when the
work it waits for stops moving; watchdog() guards a whole test.
"""

import atexit
import fcntl
import functools
import itertools
import os
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import threading
import time
from pathlib import Path

REPO = Path(__file__).resolve().parents[2]
WINE_ENV = REPO / "scripts" / "wine-env"

# Folders searched for the .exe files, in order, unless VELTO_E2E_PATH names others (run-e2e's
# arguments, scripts/measure-wine's own builds).
DEFAULT_EXE_DIRS = [
    REPO / "build/mingw64/tests/e2e",
    REPO / "build/mingw64",
    REPO / "build/mingw32/tests/e2e",
    REPO / "build/mingw32",
]

MACHINE_X64 = 0x8664
MACHINE_X86 = 0x014C

WM_KEYDOWN = 0x0100
WM_KEYUP = 0x0101
WM_CHAR = 0x0102
WM_SYSKEYDOWN = 0x0104
WM_QUIT = 0x0012
WM_CLOSE = 0x0010


class WaitTimeout(AssertionError):
    """A bounded wait ran out; an AssertionError so that unittest counts a failure."""


class WatchdogExpired(Exception):
    pass


def wait_for(predicate, timeout, interval=0.02, message=None):
    """Polls predicate until it returns something true, and returns that."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            raise WaitTimeout(message or f"not true within {timeout} s: {predicate}")
        time.sleep(interval)


def wait_with_progress(done, progress, stall, interval=0.2, message=None):
    """Polls done() until it returns something true, and returns that; fails only when
    progress() (any comparable measure of work done) has not changed for stall seconds, so that
    a slow machine is given the time it needs and a stuck one is caught."""
    last, since = progress(), time.monotonic()
    while True:
        value = done()
        if value:
            return value
        now = progress()
        if now != last:
            last, since = now, time.monotonic()
        elif time.monotonic() - since >= stall:
            raise WaitTimeout(message or f"no progress for {stall} s: {progress}")
        time.sleep(interval)


def winpath(linux_path):
    """The Wine name of a Linux path: drive Z: is the Linux root."""
    return "Z:" + os.path.abspath(os.fspath(linux_path)).replace("/", "\\")


def pe_machine(path):
    """The machine field of a PE file's header (MACHINE_X64 or MACHINE_X86)."""
    with open(path, "rb") as f:
        head = f.read(4096)
    (pe_offset,) = struct.unpack_from("<I", head, 0x3C)
    if head[pe_offset:pe_offset + 4] != b"PE\0\0":
        raise ValueError(f"{path} is not a PE file")
    (machine,) = struct.unpack_from("<H", head, pe_offset + 4)
    return machine


def exe_dirs():
    env = os.environ.get("VELTO_E2E_PATH")
    return [Path(p) for p in env.split(os.pathsep) if p] if env else DEFAULT_EXE_DIRS


def find_exe(name, machine=MACHINE_X64):
    """The first NAME of the given machine type in the exe folders (then below them)."""
    found = _find_exe(name, machine, os.environ.get("VELTO_E2E_PATH"))
    if not found:
        raise FileNotFoundError(f"{name} ({machine:#x}) not in {[str(d) for d in exe_dirs()]}")
    return found


@functools.lru_cache(maxsize=None)
def _find_exe(name, machine, _path_setting):
    dirs = [d for d in exe_dirs() if d.is_dir()]
    def deep():
        for d in dirs:
            yield from sorted(p for p in d.rglob(name) if "CMakeFiles" not in p.parts)
    for path in itertools.chain((d / name for d in dirs), deep()):
        if path.is_file() and pe_machine(path) == machine:
            return path.resolve()
    return None


# ---------------------------------------------------------------- INI files

def write_ini(path, sections):
    """Writes {section: {key: value}} with CRLF line ends, as Windows tools do."""
    lines = []
    for section, values in sections.items():
        lines.append(f"[{section}]")
        lines += [f"{key}={value}" for key, value in values.items()]
        lines.append("")
    Path(path).write_bytes("\r\n".join(lines).encode("latin-1"))
    return Path(path)


def write_standin_ini(folder, **keys):
    return write_ini(Path(folder) / "STANDIN.INI", {"standin": keys})


def write_velto_ini(folder, values=None, section="GARMIN", **keys):
    """VELTO.INI: keys with blanks ("Window top") go in values, others as keywords."""
    merged = dict(values or {})
    merged.update(keys)
    return write_ini(Path(folder) / "VELTO.INI", {section: merged})


def standin_command(folder, *lines, timeout=5.0, wait=True):
    """Hands commands to a running stand-in in folder, atomically.

    Waits until any earlier command file has been taken, and with wait=True
    until this one has been taken too (the commands then run within 20 ms; the
    log's "cmd" lines say when).
    """
    folder = Path(folder)
    target = folder / "standin.cmd"
    wait_for(lambda: not target.exists(), timeout, message="stand-in did not take standin.cmd")
    tmp = folder / "standin.cmd.tmp"
    tmp.write_bytes(("\r\n".join(lines) + "\r\n").encode("latin-1"))
    os.replace(tmp, target)
    if wait:
        wait_for(lambda: not target.exists(), timeout, message="stand-in did not take standin.cmd")


# ---------------------------------------------------------------- the stand-in's log

class LogRecord:
    """One log line: t (ms since the stand-in started), kind, fields (the words after
    kind) and kv (from key=value words; a value runs on over words without '=')."""

    def __init__(self, line):
        self.line = line
        words = line.split(" ")
        self.t = int(words[0])
        self.kind = words[1] if len(words) > 1 else ""
        self.fields = words[2:]
        self.kv = {}
        key = None
        for word in self.fields:
            if "=" in word:
                key, value = word.split("=", 1)
                self.kv[key] = value
            elif key is not None:
                self.kv[key] += " " + word

    def __getitem__(self, key):
        return self.kv[key]

    def __repr__(self):
        return f"LogRecord({self.line!r})"


class StandinLog:
    """The stand-in's log, read afresh on every query (the program appends as it runs)."""

    def __init__(self, path):
        self.path = Path(path)

    def records(self, kind=None, *fields):
        try:
            data = self.path.read_bytes().decode("latin-1")
        except FileNotFoundError:
            return []
        out = []
        for line in data.split("\n")[:-1]:  # the last piece may be a line still being written
            line = line.rstrip("\r")
            if not line:
                continue
            rec = LogRecord(line)
            if kind is None or (rec.kind == kind and rec.fields[:len(fields)] == list(fields)):
                out.append(rec)
        return out

    def last(self, kind, *fields):
        found = self.records(kind, *fields)
        return found[-1] if found else None

    def wait(self, kind, *fields, timeout=5.0, count=1):
        """The count-th record of kind whose first fields are fields, once it is there."""
        def ready():
            found = self.records(kind, *fields)
            return found[count - 1] if len(found) >= count else None
        return wait_for(ready, timeout, message=f"no {kind} {' '.join(fields)} (#{count}) in "
                        f"{self.path}:\n{self.text()}")

    def text(self):
        try:
            return self.path.read_text("latin-1")
        except FileNotFoundError:
            return "(no log)"


# ---------------------------------------------------------------- screenshots

class Image:
    """A decoded screenshot; pixel() is a lookup, so hundreds of reads are cheap."""

    def __init__(self, path):
        ppm = subprocess.run(["/usr/bin/convert", str(path), "-depth", "8", "ppm:-"],
                             capture_output=True, check=True, timeout=30).stdout
        # P6 header: magic, width, height, maximum; exactly one blank ends it (pixel
        # bytes may look like blanks, so no split() over the data).
        fields, pos = [], 0
        while len(fields) < 4:
            while ppm[pos:pos + 1].isspace():
                pos += 1
            start = pos
            while not ppm[pos:pos + 1].isspace():
                pos += 1
            fields.append(ppm[start:pos])
        if fields[0] != b"P6" or fields[3] != b"255":
            raise ValueError(f"unexpected image format in {path}")
        self.width, self.height = int(fields[1]), int(fields[2])
        self.data = ppm[pos + 1:pos + 1 + self.width * self.height * 3]

    def pixel(self, x, y):
        if not (0 <= x < self.width and 0 <= y < self.height):
            raise IndexError(f"({x}, {y}) outside {self.width}x{self.height}")
        i = (y * self.width + x) * 3
        return tuple(self.data[i:i + 3])


_image_cache = {}


def load_image(path):
    path = Path(path)
    st = path.stat()
    key = (str(path.resolve()), st.st_mtime_ns, st.st_size)
    if key not in _image_cache:
        _image_cache.clear()  # screenshots are big; keep the latest only
        _image_cache[key] = Image(path)
    return _image_cache[key]


# ---------------------------------------------------------------- processes

class WineProcess:
    """A program started under Wine; the Linux process is the Windows process, so its
    exit status is the Windows exit code (modulo 256)."""

    def __init__(self, popen, exe):
        self.popen = popen
        self.exe = Path(exe)

    @property
    def pid(self):
        return self.popen.pid

    @property
    def returncode(self):
        return self.popen.returncode

    def poll(self):
        return self.popen.poll()

    def wait(self, timeout):
        """The exit code; raises subprocess.TimeoutExpired if still running."""
        return self.popen.wait(timeout)

    def kill(self):
        if self.popen.poll() is None:
            self.popen.kill()
            self.popen.wait(10)


# The wctl commands that watch for something to come: started beside what they watch, they are
# waited for until they are watching (wctl makes the file named by WCTL_READY then).
WCTL_WATCHERS = {"box", "nobox", "wait-window", "wait-gone", "proc-exit", "answers"}


class WctlCall:
    """A running wctl. Its output goes to a file, not a pipe: a pipe would stay open as long
    as any Wine process that inherited it, and waiting for its end could last for ever.

    With watching, returns only once wctl has begun to watch (or has ended): a process that
    ends, a box that shows, can then no longer come before it looks."""

    def __init__(self, desktop, args, watching=False):
        exe = find_exe("wctl.exe")
        self.args = args
        self.out = tempfile.TemporaryFile()
        self.err = tempfile.TemporaryFile()  # what the loader says when wctl never ran
        # Wine's own errors on, so that a process that dies while Wine starts it says why
        # ($VELTO_WCTL_WINEDEBUG asks for more).
        env = dict(desktop.env, WINEDEBUG=os.environ.get("VELTO_WCTL_WINEDEBUG", "-all,err+all"))
        ready = None
        if watching:
            fd, name = tempfile.mkstemp(prefix="wctl-ready-", dir=desktop.root)
            os.close(fd)
            ready = Path(name)
            ready.unlink()  # made again by wctl once it watches
            env["WCTL_READY"] = winpath(ready)
        self.popen = subprocess.Popen(desktop.command(exe, args), env=env,
                                      stdin=subprocess.DEVNULL, stdout=self.out, stderr=self.err)
        if ready is not None:
            try:
                wait_for(lambda: ready.exists() or self.popen.poll() is not None, 60,
                         message=f"wctl {' '.join(map(str, args))} never began to watch")
            finally:
                ready.unlink(missing_ok=True)

    def result(self, timeout=10):
        """(exit code, first output line) once wctl has ended."""
        try:
            rc = self.popen.wait(timeout)
        except subprocess.TimeoutExpired as e:
            self.popen.kill()
            self.popen.wait(10)
            self.out.close()
            self.err.close()
            raise WaitTimeout(f"wctl {' '.join(map(str, self.args))}: no answer in {timeout} s") from e
        self.out.seek(0)
        lines = self.out.read().decode("latin-1").splitlines()
        self.out.close()
        self.err.seek(0)
        err = self.err.read().decode("latin-1").strip()
        self.err.close()
        if not lines and rc != 0:
            # wctl always prints a line: without one it never ran, and Wine's words say why.
            return rc, f"(no output, exit {rc}; stderr: {err[-400:] or 'none'})"
        return rc, (lines[0].strip() if lines else "")


_active_desktops = set()


def _emergency_stop():
    for desktop in list(_active_desktops):
        desktop.stop()


def watchdog(seconds):
    """Fails whatever runs after seconds; if that does not end the run within 30 s
    more, tears the desktops down and exits with 124. watchdog(0) cancels."""
    def expired(_signum, _frame):
        signal.signal(signal.SIGALRM, hard_stop)
        signal.alarm(30)
        raise WatchdogExpired(f"module watchdog: more than {seconds} s")

    def hard_stop(_signum, _frame):
        print("module watchdog: stuck, stopping", file=sys.stderr)
        _emergency_stop()
        os._exit(124)

    if seconds <= 0:
        signal.alarm(0)
        return
    signal.signal(signal.SIGALRM, expired)
    signal.alarm(int(seconds))


class WineDesktop:
    """A private Wine desktop; use as a context manager.

    root (default $VELTO_E2E_DIR or build/e2e-wine) holds the prefix template, the
    prefix, which later runs reuse, and work folders for the tests. One desktop
    per root at a time: a second one waits for the first.
    """

    def __init__(self, root=None):
        self.root = Path(root or os.environ.get("VELTO_E2E_DIR") or REPO / "build/e2e-wine")
        self.env = None
        self.state = {}
        self._lock = None
        self._procs = []

    # -- lifetime

    def __enter__(self):
        self.start()
        return self

    def __exit__(self, *exc):
        self.stop()

    def start(self):
        self.root.mkdir(parents=True, exist_ok=True)
        self._lock = open(self.root / ".desktop.lock", "w")
        wait_for(lambda: self._try_lock(), 600, interval=0.2,
                 message=f"another Wine desktop keeps {self.root} busy")
        _active_desktops.add(self)
        atexit.register(self.stop)
        if (threading.current_thread() is threading.main_thread()
                and signal.getsignal(signal.SIGTERM) is signal.SIG_DFL):
            # So that a killed run still gets to tear down (atexit runs on SystemExit).
            signal.signal(signal.SIGTERM, lambda *_: sys.exit(143))
        try:
            out = subprocess.run(
                ["bash", "-c", 'source "$0" && wine_env_setup "$1" >&2 && wine_env_state',
                 str(WINE_ENV), str(self.root)],
                stdout=subprocess.PIPE, stdin=subprocess.DEVNULL, text=True, timeout=600)
            self.state = dict(line.split("=", 1) for line in out.stdout.splitlines() if "=" in line)
            if out.returncode != 0 or not self.state.get("WINE_ENV_XVFB_PID"):
                raise RuntimeError("wine_env_setup failed")
            self.env = dict(os.environ)
            self.env.update(self.state)
            self._warm_up()
        except BaseException:
            self.stop()
            raise

    def _try_lock(self):
        try:
            fcntl.flock(self._lock, fcntl.LOCK_EX | fcntl.LOCK_NB)
            return True
        except BlockingIOError:
            return False

    def stop(self):
        if self._lock is None:
            return
        for proc in self._procs:
            if proc.poll() is None:
                proc.kill()
        self._procs.clear()
        if self.state:
            env = dict(os.environ)
            env.update(self.state)
            try:
                subprocess.run(["bash", "-c", 'source "$0" && wine_env_teardown', str(WINE_ENV)],
                               env=env, stdin=subprocess.DEVNULL, timeout=60)
            except subprocess.TimeoutExpired:
                for key in ("WINE_ENV_SERVER_PID", "WINE_ENV_XCOMPMGR_PID", "WINE_ENV_XVFB_PID"):
                    try:
                        os.kill(int(self.state[key]), signal.SIGKILL)
                    except (KeyError, ValueError, ProcessLookupError):
                        pass
        self.state = {}
        self.env = None
        self._lock.close()
        self._lock = None
        _active_desktops.discard(self)

    @property
    def display(self):
        return self.state["DISPLAY"]

    def work_dir(self, name):
        """A fresh folder under root/work for one test's files (kept for inspection)."""
        base = self.root / "work"
        base.mkdir(parents=True, exist_ok=True)
        return Path(tempfile.mkdtemp(prefix=f"{name}-", dir=base))

    def clear_work(self, prefix):
        base = self.root / "work"
        if base.is_dir():
            for p in base.glob(f"{prefix}*"):
                shutil.rmtree(p, ignore_errors=True)

    # -- programs

    def loader(self, exe):
        return self.state["WINE64"] if pe_machine(exe) == MACHINE_X64 else self.state["WINE32"]

    def command(self, exe, args=()):
        """The command line that starts exe under Wine.

        Without address randomization: this Wine has no preloader to claim its fixed ranges
        before the C library's heap is placed, and the kernel puts the heap of the 64-bit
        loader anywhere in the gigabyte above its image at 0x7d000000. About two starts in
        10,000 the heap then covers 0x7ffe0000, where every process must map the shared user
        data, and Wine ends it with exit code 1 before the program runs ("failed to map the
        shared user data: c0000018", an error WINEDEBUG=-all hides). setarch -R keeps the
        heap right after the image; the programs Wine starts from there inherit it."""
        return ["setarch", "-R", self.loader(exe), str(exe), *map(str, args)]

    def run(self, exe, cwd, args=(), env=None, output=None):
        """Starts exe (64- or 32-bit, as its header says) in cwd; output: a file for its
        stdout and stderr (default: discarded)."""
        full_env = dict(self.env)
        full_env.update(env or {})
        out = open(output, "ab") if output else subprocess.DEVNULL
        try:
            popen = subprocess.Popen(self.command(exe, args), cwd=cwd, env=full_env,
                                     stdin=subprocess.DEVNULL, stdout=out, stderr=subprocess.STDOUT)
        finally:
            if output:
                out.close()
        proc = WineProcess(popen, exe)
        self._procs.append(proc)
        return proc

    def managed_copy(self, exe, folder):
        """A copy of exe in folder whose windows Wine hands to the window manager (Managed=Y for
        that file name alone, in the prefix's per-program settings); the desktop's other programs
        keep Managed=N."""
        folder.mkdir(parents=True, exist_ok=True)
        copy = Path(folder) / f"{Path(exe).stem}-managed.exe"
        shutil.copyfile(exe, copy)
        key = rf"HKCU\Software\Wine\AppDefaults\{copy.name}\X11 Driver"
        subprocess.run(["setarch", "-R", self.state["WINE64"], "reg", "add", key, "/v", "Managed",
                        "/d", "Y", "/f"], env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True, timeout=60)
        return copy

    def start_window_manager(self):
        """Starts openbox on this desktop's display; returns its process, for stop_window_manager."""
        wm = subprocess.Popen(["openbox", "--sm-disable"], env=self.env, stdin=subprocess.DEVNULL,
                              stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # Running once it has announced itself on the root window.
        def announced():
            return wm.poll() is not None or "window id" in self._x_out(
                "xprop", "-root", "_NET_SUPPORTING_WM_CHECK")
        wait_for(announced, 10, interval=0.1, message="openbox never took the display")
        if wm.poll() is not None:
            raise RuntimeError(f"openbox ended with {wm.returncode}")
        return wm

    @staticmethod
    def stop_window_manager(wm):
        if wm.poll() is None:
            wm.terminate()
            try:
                wm.wait(10)
            except subprocess.TimeoutExpired:
                wm.kill()
                wm.wait(10)

    def wctl(self, *args, timeout=10):
        """Runs wctl; returns (exit code, its output line)."""
        return WctlCall(self, args).result(timeout)

    def wctl_start(self, *args):
        """Starts wctl without waiting for its answer (for a wait that must overlap something
        else); a watcher (WCTL_WATCHERS) is handed back once it is watching."""
        return WctlCall(self, args, watching=bool(args) and args[0] in WCTL_WATCHERS)

    def _warm_up(self):
        # The first program starts the Wine session's own processes, which would inherit and
        # hold on to its output; started with none, they hold nothing of ours.
        exe = find_exe("wctl.exe")
        subprocess.run(self.command(exe, ["fg"]), env=self.env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60)

    def find(self, cls):
        """The handle of the top-level window of class cls, or None."""
        rc, line = self.wctl("find", cls)
        return int(line.split("=", 1)[1], 16) if rc == 0 else None

    def rect(self, target):
        rc, line = self.wctl("rect", target)
        return tuple(int(v) for v in line.split()) if rc == 0 else None

    def style(self, target):
        """wctl style as a dict (style, exstyle, visible, iconic, title)."""
        rc, line = self.wctl("style", target)
        if rc != 0:
            return None
        rec = LogRecord("0 style " + line)
        return rec.kv

    # -- display

    def _x(self, *cmd):
        subprocess.run(list(map(str, cmd)), env=self.env, stdin=subprocess.DEVNULL, check=True,
                       timeout=10)

    def click(self, x, y):
        self._x("xdotool", "mousemove", x, y, "click", "1")

    def press(self, x, y):
        """The button goes down at (x, y) and stays down until release()."""
        self._x("xdotool", "mousemove", x, y, "mousedown", "1")

    def move(self, x, y):
        """The pointer to (x, y), the button staying as it is: a slide while pressed."""
        self._x("xdotool", "mousemove", x, y)

    def release(self):
        self._x("xdotool", "mouseup", "1")

    def hold(self, x, y, seconds):
        """A press at (x, y) held for seconds, timed by xdotool itself, then released there."""
        self._x("xdotool", "mousemove", x, y, "mousedown", "1", "sleep", seconds, "mouseup", "1")

    def key(self, name):
        self._x("xdotool", "key", name)

    def _x_out(self, *cmd):
        return subprocess.run(list(map(str, cmd)), env=self.env, stdin=subprocess.DEVNULL,
                              capture_output=True, text=True, check=True, timeout=10).stdout

    def x_window(self, title):
        """The X window of the shown top-level window titled title, or None."""
        found = self._x_out("xdotool", "search", "--onlyvisible", "--name", f"^{title}$").split()
        return int(found[0]) if found else None

    def x_size(self, title):
        """(width, height) of the X window of the shown top-level window titled title."""
        out = self._x_out("xdotool", "getwindowgeometry", self.x_window(title))
        size = next(line for line in out.splitlines() if "Geometry:" in line).split()[-1]
        return tuple(map(int, size.split("x")))

    def x_window_at(self, x, y):
        """Moves the pointer to (x, y) and returns the X window a click there reaches: what X
        stacks on top there, which under Wine without a window manager is not always what
        Windows' own order says."""
        out = self._x_out("xdotool", "mousemove", x, y, "getmouselocation", "--shell")
        return int(dict(line.split("=", 1) for line in out.split())["WINDOW"])

    def screenshot(self, path):
        self._x("/usr/bin/import", "-window", "root", path)
        return Path(path)

    def pixel(self, path, x, y):
        return load_image(path).pixel(x, y)

    def grab(self, path):
        """Screenshot and decode in one go."""
        return load_image(self.screenshot(path))
