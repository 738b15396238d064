"""velto.exe under Wine when things go wrong around it: the navigation program dies, loses its
windows or stops answering; the settings file is broken; and a long run of taps, which must
leave the process's handle and object counts flat. One Wine desktop for the module; every test
runs velto in a fresh work folder, which is also the folder the stand-in is launched in.
"""

import os
import random
import time
import unittest

import harness as h
from velto_geometry import OverlayGeometry

import velto_run
from velto_run import (ABNORMAL, MAIN, NO_HANDLE, OVERLAY, SUB, TITLE, start_module_desktop,
                       stop_module_desktop, triples)

ESCAPE = 27
Q, W, E = 113, 119, 101


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


Run = velto_run.Run


class RobustTestCase(velto_run.VeltoTestCase):
    pass


# ---------------------------------------------------------------- faults of the navigation program

class NavigationFaultTest(RobustTestCase):
    def test_navigation_killed_while_unfolded_ends_velto_cleanly(self):
        run = Run(self).inner_attached()
        run.unfold()
        killed = time.monotonic()
        h.standin_command(run.dir, "exit 3", wait=False)
        self.assertExitsWith(run, 0, 3)
        self.assertLess(time.monotonic() - killed, 1.5, "velto took too long to notice")
        self.assertEqual(run.log.last("exit").fields, ["3"])
        self.assertEqual(self.wctl("find", OVERLAY)[0], 1)

    def test_windows_gone_then_back_while_the_process_lives(self):
        run = Run(self).inner_attached()
        g = run.unfold()
        run.command("destroy sub", "destroy main")
        run.log.wait("destroyed", "main")
        time.sleep(1.0)
        self.assertIsNone(run.proc.poll(), "velto ended without the navigation windows")
        self.assertEqual(self.wctl("find", OVERLAY)[0], 0)
        before = len(run.log.records("msg"))
        boxes = self.desktop.wctl_start("nobox", TITLE, 1500)
        self.desktop.click(*g.key("Q").centre())
        time.sleep(0.5)
        self.assertEqual(len(run.log.records("msg")), before, "a key went somewhere")
        self.assertEqual(boxes.result(), (0, "none"))
        self.assertIsNone(run.proc.poll())

        # The new windows come at the stand-in's own rectangle, 100,60 640x400.
        run.command("create main", "create sub")
        run.log.wait("window", "sub", count=2)
        run.wait_overlay(rect=(102, 62, 136, 96), client=(32, 32))
        h.wait_for(lambda: (run.log.last("foreground") or h.LogRecord("0 x")).fields[:1] == ["sub"],
                   5, message=f"inner window not brought back in front:\n{run.log.text()}")
        run.wait_ball()
        # Folded by the tracking, the keyboard still counts as shown: the first tap hides it,
        # the second unfolds it over the new size.
        left, top, _, _ = run.rect()
        run.click_and_settle(OverlayGeometry(left, top, 640, 400).ball_centre())
        self.assertEqual(run.client(), (32, 32))
        g = run.unfold(640, 400)
        before = len(run.messages())
        run.tap(g, "Q")
        time.sleep(0.2)  # nothing more may come
        self.assertEqual(run.messages(before), triples([Q]))

    def test_taps_during_a_hang_all_arrive_once(self):
        # The first key-down is the start-up Escape; the second, that of 'q', hangs 2 s. velto
        # stops waiting for it after a while; the taps meanwhile queue their keys, which follow
        # q's character and key-up once the stand-in answers: each key whole and once, in the
        # order tapped, none inside another.
        run = Run(self, standin_ini={"hang_on_key": 2, "hang_ms": 2000}).inner_attached()
        g = run.unfold()
        self.desktop.click(*g.key("Q").centre())
        begin = run.log.wait("hang", "begin")
        self.desktop.click(*g.key("W").centre())
        self.desktop.click(*g.key("E").centre())
        end = run.log.wait("hang", "end", timeout=5)
        self.assertGreater(end.t - begin.t, 1900)
        h.wait_for(lambda: len(run.messages()) >= 12, 5,
                   message=f"keys lost after the hang:\n{run.log.text()}")
        time.sleep(0.5)  # nothing more may come
        seen = run.messages(3)
        order = [f"{chr(code)}:{kind}" for kind, code, _ in seen]
        for code in (Q, W, E):
            with self.subTest(key=chr(code)):
                kinds = [kind for kind, c, _ in seen if c == code]
                self.assertEqual(kinds, ["keydown", "char", "keyup"], order)
        downs = [code for kind, code, _ in seen if kind == "keydown"]
        self.assertEqual(downs, [Q, W, E], order)
        self.assertEqual(len(seen), 9, order)
        self.assertEqual(seen, triples([Q, W, E]), order)
        # Nothing but 'q' got in before the hang ended; w and e came after it.
        after = [r for r in run.log.records("msg") if r.t >= end.t and r.fields[0] == "sub"]
        self.assertGreaterEqual(len(after), 7, order)


# ---------------------------------------------------------------- bad settings files

GOOD = (b"[GARMIN]\r\nPath={Path}\r\nCommand={Command}\r\nWindow left=30\r\nWindow top=20\r\n"
        b"Window width=700\r\nWindow height=400\r\n")
CONFIGURED = ["30", "20", "730", "420"]


def garbage(n, seed):
    """Bytes of every value but NUL, line ends and '[', which the other cases take on, and
    never a byte-order mark at the start."""
    rng = random.Random(seed)
    allowed = [b for b in range(1, 256) if b not in (10, 13, 0x5B)]
    return b"\xa5" + bytes(rng.choice(allowed) for _ in range(n))


SETTINGS_CASES = [  # name, file bytes, what follows: ("rect", [l t r b]) or ("no handle",)
    # No Command either: velto finds the stand-in already running, with every default.
    ("empty file", b"", ("rect", ["0", "0", "800", "450"])),
    ("binary garbage around the section",
     garbage(4000, 1) + b"\r\n" + GOOD + garbage(4000, 2) + b"\r\n", ("rect", CONFIGURED)),
    ("NUL bytes", b"\0\0\0\r\n" + GOOD.replace(b"Window top=20", b"Junk=a\0b\0\r\nWindow top=20")
     + b"Window\0 width=1\r\n\0", ("rect", CONFIGURED)),
    ("a 10 MB file", b"[JUNK]\r\n" + (b"k=" + b"x" * 1020 + b"\r\n") * 10240 + GOOD,
     ("rect", CONFIGURED)),
    ("a line of 100,000 characters",
     GOOD.replace(b"Window left=30", b"Filler=" + b"x" * 100_000 + b"\r\nWindow left=30"),
     ("rect", CONFIGURED)),
    ("UTF-8 byte-order mark", b"\xef\xbb\xbf" + GOOD, ("rect", CONFIGURED)),
    ("numbers past 32 bits, decimal and hex",
     GOOD.replace(b"Window left=30", b"Window left=0x1FFFFFFFF")
     .replace(b"Window top=20", b"Window top=99999999999"), ("rect", ["0", "0", "700", "400"])),
    ("a main window class of 300 characters",
     GOOD + b"Main Garmin Window=" + b"Q" * 300 + b"\r\n", ("no handle",)),
]


class SettingsFileTest(RobustTestCase):
    TIME_LIMIT = 75

    def test_bad_settings_files(self):
        for name, data, expected in SETTINGS_CASES:
            with self.subTest(name):
                try:
                    self.check_settings(name, data, expected)
                finally:
                    for r in self.runs:
                        r.stop()
                    self.runs.clear()
                    for p in self.extra:
                        p.kill()
                    self.extra.clear()

    def check_settings(self, name, data, expected):
        nav_log = None
        if not data:
            nav = self.desktop.work_dir(f"{__name__}-nav")
            h.write_standin_ini(nav, delay_ms=0)
            self.extra.append(self.desktop.run(h.find_exe("standin.exe"), nav))
            nav_log = h.StandinLog(nav / "standin.log")
            nav_log.wait("window", "sub")
        run = Run(self, ini_bytes=data)
        log = nav_log or run.log
        if expected[0] == "rect":
            log.wait("msg", "sub", "keyup", timeout=10)
            self.assertEqual(log.last("rect", "sub").fields[1:], expected[1], log.text())
            self.assertEqual(log.last("rect", "main").fields[1:], expected[1])
            left, top = int(expected[1][0]), int(expected[1][1])
            run.wait_overlay(rect=(left + 2, top + 2, left + 36, top + 36), client=(32, 32))
            self.assertIsNone(run.proc.poll(), "velto ended")
            self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
            log.wait("exit", timeout=5)
        else:
            run.log.wait("start", timeout=10)  # launched all the same
            self.assertEqual(self.wctl("box", TITLE, "--ok"), (0, f"text={NO_HANDLE}"))
            # The shutdown's wait may run out with its own box; confirm it if it stays up.
            rc, line = self.wctl("nobox", TITLE, 2500)
            if rc == 1 and line == f"text={ABNORMAL}":
                self.wctl("box", TITLE, "--ok")
            self.assertEqual(run.log.records("msg"), [], "no key without windows")
        self.assertExitsWith(run, 0, 5)


# ---------------------------------------------------------------- a long run

class LongRunTest(RobustTestCase):
    """10,000 taps on 'q' sent straight to the overlay's window, synchronously, so that every
    one goes the whole way (SendKey to the stand-in included) before the next. A tap takes
    16-60 ms under Wine, depending on the machine, so this takes minutes; VELTO_E2E_TAPS (in
    thousands) makes it shorter for a quick look. Nothing here is bound to a machine's speed:
    a batch of taps fails only when none has been completed for STALL seconds."""

    CHUNK, CHUNKS = 1000, int(os.environ.get("VELTO_E2E_TAPS", "10"))
    WARM_UP = 200
    STALL = 10
    # Derived from the work: a quarter of a second a tap, several times the slowest machine seen.
    TIME_LIMIT = 120 + (WARM_UP + CHUNK * CHUNKS) // 4
    SLACK = 5

    def res(self, pid):
        rc, line = self.wctl("res", pid)
        self.assertEqual(rc, 0, line)
        return {k: int(v) for k, v in (w.split("=") for w in line.split())}

    def taps(self, run, point, n):
        """n taps through wctl, waited for as long as the stand-in's log keeps growing."""
        call = self.desktop.wctl_start("tap", OVERLAY, *point, n)
        size = lambda: run.log.path.stat().st_size  # noqa: E731
        h.wait_with_progress(lambda: call.popen.poll() is not None, size, self.STALL,
                             message=f"no tap completed for {self.STALL} s "
                                     f"({len(run.messages())} key messages so far)")
        self.assertEqual(call.result(), (0, f"done {n}"))

    def test_thousands_of_taps_leak_nothing(self):
        run = Run(self).inner_attached()
        g = run.unfold()
        rc, line = self.wctl("pid", OVERLAY)
        self.assertEqual(rc, 0, line)
        pid = int(line.split("=")[1])
        qx, qy = g.key("Q").centre()
        point = (qx - g.client[0], qy - g.client[1])
        counts = [("unfolded", self.res(pid))]
        self.taps(run, point, self.WARM_UP)
        counts.append(("warm-up", self.res(pid)))
        started = time.monotonic()
        for i in range(self.CHUNKS):
            self.taps(run, point, self.CHUNK)
            counts.append((f"chunk {i + 1}", self.res(pid)))
        took = time.monotonic() - started
        total = self.WARM_UP + self.CHUNK * self.CHUNKS
        print(f"\n  {self.CHUNK * self.CHUNKS} taps in {took:.1f} s; after the warm-up "
              f"{counts[1][1]}, at the end {counts[-1][1]}", flush=True)

        h.wait_for(lambda: len(run.messages()) >= 3 + 3 * total, 10,
                   message=f"{len(run.messages())} key messages, not {3 + 3 * total}")
        time.sleep(0.3)
        self.assertEqual(run.messages(3), triples([Q]) * total)

        warm, last = counts[1][1], counts[-1][1]
        # "listed" counts the process's entries in the system's handle list, which Wine keeps
        # even where it reports nothing for the others.
        for kind in ("handles", "listed", "gdi", "user"):
            with self.subTest(kind):
                if warm[kind] <= 0 and last[kind] <= 0:
                    self.skipTest(f"Wine reports {kind}={last[kind]}: no count to compare")
                self.assertLessEqual(last[kind], warm[kind] + self.SLACK, counts)


if __name__ == "__main__":
    unittest.main()
