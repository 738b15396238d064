"""What the end-to-end modules of velto.exe share: the Wine desktop of a module, one run of
velto in its own work folder over the stand-in navigation program, and the test case that ends
every run it started."""

import contextlib
import time
import unittest

import harness as h
from velto_geometry import OverlayGeometry

MAIN, SUB, OVERLAY = "QUE_SUBAPP_WND_CLASS", "CDP_FIELD_WND", "TfrmVelto"
TITLE = "Garmin velto app"
NO_HANDLE = "Could not pick up handle from Garmin Mobile PC Windows!"
ABNORMAL = "Abnormal termination!"
GREEN, BLUE = (0, 255, 0), (0, 0, 255)

# The Wine desktop of each module that runs, by module name.
MODULE_DESKTOPS = {}


def start_module_desktop(module):
    """One Wine desktop for a whole module, started under a watchdog. The first module of a run
    also makes the Wine prefix, which on a loaded two-core machine takes minutes: the watchdog
    only catches a start that hangs, as long as the set-up's own limit."""
    h.watchdog(600)
    try:
        h.find_exe("wctl.exe")
        desktop = h.WineDesktop()
        desktop.start()
        desktop.clear_work(module)
        MODULE_DESKTOPS[module] = desktop
        return desktop
    finally:
        h.watchdog(0)


def stop_module_desktop(module):
    h.watchdog(60)
    try:
        desktop = MODULE_DESKTOPS.pop(module, None)
        if desktop:
            desktop.stop()
    finally:
        h.watchdog(0)


def distance(a, b):
    return sum(abs(x - y) for x, y in zip(a, b))


def triples(codes):
    """The key messages the overlay sends for each code: key-down, character, key-up, lParam 0."""
    return [(kind, code, 0) for code in codes for kind in ("keydown", "char", "keyup")]


class Run:
    """One run of velto.exe in its own folder, which is also the "Path" it launches the
    stand-in in, so that STANDIN.INI and the stand-in's log live beside VELTO.INI; or with
    nav_folder, a name for a folder inside it that is the "Path" and holds those two."""

    def __init__(self, case, velto_ini=None, standin_ini=None, exe=None, standin=None,
                 command=None, ini_text=None, ini_bytes=None, env=None, nav_folder=None,
                 ini_encoding="utf-8"):
        self.desktop = case.desktop
        self.dir = case.desktop.work_dir(f"{type(case).__module__}-{case._testMethodName}")
        self.nav_dir = self.dir / nav_folder if nav_folder else self.dir
        self.nav_dir.mkdir(exist_ok=True)
        self.standin = standin or h.find_exe("standin.exe")
        stand = {"delay_ms": 100}
        stand.update(standin_ini or {})
        h.write_standin_ini(self.nav_dir, **stand)
        ini = {"Path": h.winpath(self.nav_dir), "Command": command or h.winpath(self.standin)}
        ini.update(velto_ini or {})
        if ini_text is not None:  # a file of the test's own making; {Path} and {Command} filled in
            (self.dir / "VELTO.INI").write_bytes(ini_text.format(**ini).encode(ini_encoding))
        elif ini_bytes is not None:  # the same, byte for byte: the file may be no text at all
            for key, value in ini.items():
                ini_bytes = ini_bytes.replace(b"{" + key.encode() + b"}", value.encode("latin-1"))
            (self.dir / "VELTO.INI").write_bytes(ini_bytes)
        else:
            h.write_velto_ini(self.dir, ini)
        self.log = h.StandinLog(self.nav_dir / "standin.log")
        # With the tracking off nothing gives the foreground back after a tap, and with taps that
        # do not activate there is nothing to give back.
        tracking = str((velto_ini or {}).get("Window search update", 100)).strip() != "0"
        activates = str((velto_ini or {}).get("Activate on tap", 1)).strip() != "0"
        self.corrected = tracking and activates
        self.exe = exe or h.find_exe("velto.exe")
        self.started = time.monotonic()
        self.proc = self.desktop.run(self.exe, self.dir, env=env, output=self.dir / "velto.out")
        case.runs.append(self)

    # -- the stand-in

    @property
    def pid(self):
        return self.log.wait("start", timeout=10)["pid"]

    def command(self, *lines):
        h.standin_command(self.nav_dir, *lines)

    def messages(self, since=0):
        """(kind, wParam, lParam) of every key message the inner window got, from index since."""
        return [(r.fields[1], int(r["wparam"]), int(r["lparam"]))
                for r in self.log.records("msg")[since:] if r.fields[0] == "sub"]

    def attached(self, escape=True, tracking=True, ball=True):
        """Waits until the start-up has run to its end (the Escape when it is on, then the
        foreground to the main window and, as the tracking sees to it, to the inner one), and
        until the ball is on the screen; with the tracking off, the inner window is then put in
        front where Wine lost it (inner_in_front)."""
        if escape:
            done = self.log.wait("msg", "sub", "keyup", timeout=10)
        else:
            done = self.log.wait("rect", "main", count=2, timeout=10)
        fronts = ["main", "sub"] if tracking else ["main"]
        for front in fronts:
            h.wait_for(lambda: any(r.t >= done.t for r in self.log.records("foreground", front)), 5,
                       message=f"{front} window never came to the front:\n{self.log.text()}")
        if ball:
            self.wait_ball()
        if not tracking:
            self.inner_in_front()
        if tracking:
            self.wait_anchored()
        return self

    def inner_attached(self, timeout=10):
        """Waits for the start-up's Escape and for the inner window in front after it: where a
        test only types, neither the ball nor the main window's turn in front matters."""
        done = self.log.wait("msg", "sub", "keyup", timeout=timeout)
        h.wait_for(lambda: any(r.t >= done.t for r in self.log.records("foreground", "sub")), 5,
                   message=f"inner window never in front:\n{self.log.text()}")
        self.wait_anchored()
        return self

    def inner_in_front(self):
        """Leaves the inner window in front, as the start-up's main-then-inner foreground leaves
        it on Windows. Wine sometimes loses the second of the two requests (the main window's
        late focus wins, main ends up above the inner window in X, and taps that pass the
        overlay reach main); the tracking corrects that on its next tick, but with the tracking
        off nothing does, so the stand-in takes the foreground back itself."""
        def last_front():
            last = self.log.last("foreground")
            return last.fields[0] if last else None
        if last_front() != "sub":
            self.command("foreground sub")
            h.wait_for(lambda: last_front() == "sub", 5,
                       message=f"the inner window never came to the front:\n{self.log.text()}")

    def wait_anchored(self):
        """Waits until the overlay sits where the tracking anchors it, at the main window's
        corner + 2: a user taps no earlier, and positions are worked out from there."""
        self.log.wait("rect", "main")
        left, top = map(int, self.log.last("rect", "main").fields[1:3])
        self.wait_overlay(rect=(left + 2, top + 2, left + 36, top + 36))

    def ball_shows(self):
        left, top, _, _ = self.rect()
        r, g, _ = self.desktop.grab(self.dir / "ball.png").pixel(left + 1 + 15, top + 1 + 15)
        return r > g + 60

    def wait_ball(self, timeout=2):
        h.wait_for(self.ball_shows, timeout, interval=0.05,
                   message=f"no ball at the overlay's place {self.rect()}: another window "
                           f"covers the always-on-top overlay")

    # -- the overlay

    def rect(self):
        return self.desktop.rect(OVERLAY)

    def client(self):
        rc, line = self.desktop.wctl("client", OVERLAY)
        return tuple(map(int, line.split())) if rc == 0 else None

    def wait_overlay(self, rect=None, client=None, timeout=3):
        def there():
            return ((rect is None or self.rect() == rect)
                    and (client is None or self.client() == client))
        h.wait_for(there, timeout, interval=0.05,
                   message=f"overlay never at {rect} / client {client}: "
                           f"{self.rect()} {self.client()}")

    def geometry(self, nav_w=800, nav_h=450):
        left, top, _, _ = self.rect()
        return OverlayGeometry(left, top, nav_w, nav_h)

    def unfold(self, nav_w=800, nav_h=450, under=GREEN, corrected=None):
        """Taps the ball and waits until the keyboard is on the screen, as a user would before
        typing: a tap that comes before the composed picture would fall through. When a tap takes
        the foreground, also until the tracking has given it back to the inner window."""
        g = self.geometry(nav_w, nav_h)
        self.click_and_settle(g.ball_centre(), self.corrected if corrected is None else corrected)
        try:
            self.wait_overlay(client=g.client_size)
        except h.WaitTimeout as e:
            raise h.WaitTimeout(f"{e}\nafter a tap at {g.ball_centre()}; foreground "
                                f"{self.desktop.wctl('fg')[1]}; stand-in log:\n{self.log.text()}")
        backspace = g.key("Backspace")
        shot = self.dir / "unfolding.png"
        edge = (backspace.left, backspace.top + 5)
        h.wait_for(lambda: distance(self.desktop.grab(shot).pixel(*edge), under) > 40,
                   5, interval=0.05, message="the keyboard never showed")
        return g

    def focus_count(self):
        return len(self.log.records("focus", "sub"))

    def wait_reachable(self, point):
        """Waits until a tap at point reaches the overlay. Under Wine without a window manager
        the window that takes the focus is raised above everything in X, the stay-on-top overlay
        included, until the overlay puts itself back on top a moment later; a tap in that moment
        reaches the navigation window, as it would reach whatever covers the overlay."""
        overlay = self.desktop.x_window(TITLE)
        h.wait_for(lambda: self.desktop.x_window_at(*point) == overlay, 5, interval=0.01,
                   message=f"{point} never reached the overlay (X window {overlay}): the navigation "
                           f"window stays above it:\n{self.log.text()}")

    def click_and_settle(self, point, corrected=None, done=None):
        """A real tap at point once it reaches the overlay; then waits for done() (if given).
        The tap takes the foreground and the tracking gives it back to the inner window, which
        takes the focus again (the stand-in logs "focus sub"): with corrected, waits for that
        too, so that nothing is left to correct when the next tap comes."""
        self.wait_reachable(point)
        focused = self.focus_count()
        self.desktop.click(*point)
        if done is not None:
            done()
        if self.corrected if corrected is None else corrected:
            h.wait_for(lambda: self.focus_count() > focused, 5,
                       message=f"the foreground never went back after the tap at {point}:\n"
                               f"{self.log.text()}")

    def tap(self, g, key, where="centre", inset=2, corrected=None):
        k = g.key(key)
        point = k.centre() if where == "centre" else k.corner(where, inset)
        before = len(self.messages())

        def sent():
            # Every key, Shift and Caps included, sends exactly one key-down, character and
            # key-up.
            try:
                h.wait_for(lambda: len(self.messages()) >= before + 3, 5)
            except h.WaitTimeout:
                missed = [r.line for r in self.log.records("click")]
                raise h.WaitTimeout(
                    f"tap on {key} ({where}) at {point} sent nothing (taps that reached the "
                    f"navigation windows: {missed}):\n{self.log.text()}") from None
        self.click_and_settle(point, corrected, done=sent)

    # -- the end

    def stop(self):
        """Ends whatever is left of this run and waits until its windows are gone, so that the
        next test's lookups cannot meet them."""
        if self.log.records("start") and not self.log.records("exit"):
            try:
                h.standin_command(self.nav_dir, "exit 9", wait=False)
            except h.WaitTimeout:
                pass
        if self.proc.poll() is None:
            self.proc.kill()
        for cls in (OVERLAY, MAIN, SUB):
            self.desktop.wctl("wait-gone", cls, 3000)


class VeltoTestCase(unittest.TestCase):
    TIME_LIMIT = 40  # seconds for one test, its clean-up included

    def setUp(self):
        h.watchdog(self.TIME_LIMIT)
        self.desktop = MODULE_DESKTOPS[type(self).__module__]
        self.runs = []
        self.extra = []  # other processes of the test, killed at its end

    def tearDown(self):
        try:
            for p in self.extra:
                p.kill()
            for r in self.runs:
                r.stop()
        finally:
            h.watchdog(0)

    def wctl(self, *args, timeout=10):
        return self.desktop.wctl(*args, timeout=timeout)

    @contextlib.contextmanager
    def one_run(self, **kwargs):
        """A run that is over with the block, for tests that go through several in turn: the
        next one must not find this one's windows."""
        run = Run(self, **kwargs)
        try:
            yield run
        finally:
            run.stop()
            self.runs.remove(run)

    def assertExitsWith(self, run, code, timeout):
        try:
            self.assertEqual(run.proc.wait(timeout), code)
        except h.subprocess.TimeoutExpired:
            self.fail(f"velto still running after {timeout} s; "
                      f"a box: {self.wctl('find', '#32770')}")
