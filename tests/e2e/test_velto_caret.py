"""velto.exe under Wine with Keyboard opens=caret and Key beep: the stand-in's inner window shows a
text caret and the overlay unfolds by itself, the caret goes and it folds; by default a caret does
nothing; with Key beep=1 each key press makes one MessageBeep. One Wine desktop for the module;
every test runs velto in a fresh work folder over the stand-in, with velto's trace on.

The latency is measured on one clock: the stand-in logs each caret command with the performance
counter, and velto's trace starts with the same counter's value (`trace start qpc_us=`), so the
overlay's move to its unfolded rectangle (`call movewindow`) is placed on that clock too.
"""

import re
import unittest

import harness as h

import velto_run
from velto_run import OVERLAY, start_module_desktop, stop_module_desktop, triples

FOLDED, UNFOLDED = (34, 34), (797, 447)
# The goal is 300 ms (a tick is 100 ms); a loaded 2-core machine can stall a Wine program for far
# longer than that now and then, so the test holds the order of events and only a bound that no
# working watch comes near, and prints what it measured.
BOUND_MS = 3000
MOVE = re.compile(r"^(\d+) ([0-9a-f]+) call movewindow x=(-?\d+) y=(-?\d+) w=(-?\d+) h=(-?\d+)")
START = re.compile(r"^0 0 trace start qpc_us=(\d+)")


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


class Traced(velto_run.Run):
    def __init__(self, case, velto_ini):
        super().__init__(case, velto_ini=velto_ini, env={"VELTO_TRACE": "velto.trace"})
        self.trace = self.dir / "velto.trace"

    def lines(self):
        try:
            return self.trace.read_text("latin-1").splitlines()
        except FileNotFoundError:
            return []

    def moves(self, hwnd):
        """(time on the performance counter in µs, (w, h)) of every move of the overlay."""
        start = None
        out = []
        for line in self.lines():
            m = START.match(line)
            if m:
                start = int(m.group(1))
            m = MOVE.match(line)
            if m and start is not None and int(m.group(2), 16) == hwnd:
                out.append((start + int(m.group(1)), (int(m.group(5)), int(m.group(6)))))
        return out

    def caret_seen(self):
        """What the watch's last look that saw a change found: "1" a caret, "0" none."""
        seen = [line.split("call caret shown=")[1][:1] for line in self.lines() if " call caret shown=" in line]
        return seen[-1] if seen else None

    def caret(self, verb):
        """Runs a caret command in the stand-in; its time on the performance counter in µs."""
        count = len(self.log.records("caret", verb)) + 1
        self.command(f"caret {verb}")
        rec = self.log.wait("caret", verb, count=count)
        assert rec["ok"] == "1", rec
        return int(rec["qpc_us"])


class CaretOpensTest(velto_run.VeltoTestCase):
    def overlay_hwnd(self):
        return int(self.wctl("find", OVERLAY)[1].split("=", 1)[1], 16)

    def assertMovedTo(self, run, size, since_us, what):
        """The overlay's first move after since_us goes to size, within the bound; returns ms."""
        hwnd = self.overlay_hwnd()

        def moved():
            later = [m for m in run.moves(hwnd) if m[0] >= since_us]
            return later[0] if later else None
        first = h.wait_for(moved, BOUND_MS / 1000 + 2, interval=0.02,
                           message=f"the overlay never moved after the caret was {what} at {since_us} µs; its "
                                   f"moves (µs, size): {run.moves(hwnd)}; the stand-in's carets: "
                                   f"{[r.line for r in run.log.records('caret')]}; the trace's last lines:\n"
                                   + "\n".join(run.lines()[-30:]))
        self.assertEqual(first[1], size, f"the first move after the caret was {what}")
        latency = (first[0] - since_us) / 1000
        print(f"\n  caret {what} -> overlay {size[0]}x{size[1]}: {latency:.1f} ms", end="")
        self.assertLess(latency, BOUND_MS)
        return latency

    def test_a_caret_shown_unfolds_and_its_going_folds(self):
        run = Traced(self, {"Keyboard opens": "caret"}).attached()
        self.assertTrue(all(size == FOLDED for _, size in run.moves(self.overlay_hwnd())),
                        "folded until the caret shows")
        for round in ("first", "again"):
            self.assertMovedTo(run, UNFOLDED, self.made_and_shown(run), f"shown ({round})")
            g = run.geometry()
            run.wait_overlay(client=g.client_size)
            if round == "again":
                # The tap takes the foreground: the field loses its caret, and makes it again once
                # the tracking gives the focus back; missed at one tick at most, it stays unfolded.
                remade = len(run.log.records("caret", "remade"))
                folds = len(run.moves(self.overlay_hwnd()))
                run.tap(g, "Q")
                self.assertEqual(run.messages()[-3:], triples([ord("q")]))
                run.log.wait("caret", "remade", count=remade + 1)
                h.wait_for(lambda: run.caret_seen() == "1", 5, interval=0.02,
                           message="the watch never saw the caret again:\n" + "\n".join(run.lines()[-30:]))
                self.assertEqual(len(run.moves(self.overlay_hwnd())), folds, "no fold for a caret made again")
            self.assertMovedTo(run, FOLDED, run.caret("destroy"), f"destroyed ({round})")
            run.wait_overlay(rect=(2, 2, 36, 36))

    def made_and_shown(self, run):
        """Makes the caret and shows it at once; the time of the making. Wine's GetGUIThreadInfo
        reports a caret as shown from its making on (GUI_CARETBLINKING stays set while it is hidden,
        see README), Windows' from its showing: the latency counts from the earlier."""
        count = len(run.log.records("caret", "show")) + 1
        run.command("caret create 40 7", "caret show")
        shown = run.log.wait("caret", "show", count=count)
        made = run.log.records("caret", "create")[-1]
        self.assertEqual((made["ok"], shown["ok"]), ("1", "1"))
        return int(made["qpc_us"])

    def test_by_default_a_caret_unfolds_nothing(self):
        run = Traced(self, {}).attached()
        self.made_and_shown(run)
        # Two tracking ticks after the caret showed, seen by the overlay following the main window
        # there and back: a caret watch would have unfolded on the first.
        for left in (50, 0):
            run.command(f"move {left} 0 800 450")
            run.wait_overlay(rect=(left + 2, 2, left + 36, 36))
        self.assertTrue(all(size == FOLDED for _, size in run.moves(self.overlay_hwnd())),
                        "nothing but folds")
        self.assertFalse(any(" call caret " in line for line in run.lines()), "the caret is never asked for")


class KeyBeepTest(velto_run.VeltoTestCase):
    def beeps_for_three_keys(self, velto_ini):
        run = Traced(self, velto_ini).attached()
        g = run.unfold()
        before = len(run.messages())
        for key in ("Q", "Space", "Shift L"):
            run.tap(g, key)
        self.assertEqual(len(run.messages()) - before, 9, "three keys typed")
        return sum(" call messagebeep 0" in line for line in run.lines())

    def test_one_beep_a_key_when_set(self):
        self.assertEqual(self.beeps_for_three_keys({"Key beep": 1}), 3)

    def test_no_beep_by_default(self):
        self.assertEqual(self.beeps_for_three_keys({}), 0)


if __name__ == "__main__":
    unittest.main()
