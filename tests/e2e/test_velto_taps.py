"""velto.exe under Wine where a tap used to be lost or held: a navigation program that hangs
right after showing its windows, one slow to take its activation, a tap on the ball right after
attaching, and typing at a human pace while the foreground goes back after every tap. One Wine
desktop for the module; every run in a fresh work folder.

VELTO_E2E_LOAD=N keeps N cores busy for the whole module (one `yes` each, pinned with taskset),
as on a loaded machine; the tests wait for what they can observe, never for a time of this
machine.
"""

import os
import random
import subprocess
import time
import unittest

import harness as h
from velto_geometry import OverlayGeometry

import velto_run
from velto_run import MAIN, OVERLAY, SUB, start_module_desktop, stop_module_desktop, triples

LOAD = int(os.environ.get("VELTO_E2E_LOAD", "0"))
_load = []


def setUpModule():
    for cpu in range(LOAD):
        _load.append(subprocess.Popen(["taskset", "-c", str(cpu % os.cpu_count()), "yes"],
                                      stdout=subprocess.DEVNULL))
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)
    for p in _load:
        p.kill()
        p.wait()


Run = velto_run.Run
# VELTO_E2E_TRACE=FILE (a Windows path) has the typing test's velto.exe write its trace there.
TRACE = {"VELTO_TRACE": os.environ["VELTO_E2E_TRACE"]} if os.environ.get("VELTO_E2E_TRACE") else None


class TapsTestCase(velto_run.VeltoTestCase):
    pass


def clicks(run):
    """The taps that reached the navigation windows instead of the overlay."""
    return [r.line for r in run.log.records("click")]


# ---------------------------------------------------------------- no wait on a hung program

class HungProgramTest(TapsTestCase):
    def test_hung_right_after_its_windows_a_tap_unfolds_and_a_close_ends_velto(self):
        # The stand-in shows its windows and hangs for longer than the test: the start-up's moves
        # wait for nothing, so the overlay is anchored at the windows' own corner (they were never
        # moved), a tap there unfolds, and a close ends velto by the usual shutdown, whose 1000
        # passes end with the stand-in terminated.
        run = Run(self, standin_ini={"hang_after_windows_ms": 120_000})
        run.log.wait("hang", "begin", timeout=10)
        run.wait_overlay(rect=(102, 62, 136, 96), client=(32, 32), timeout=5)
        self.assertEqual(run.log.records("rect", "main")[-1].fields[1:], ["100", "60", "740", "460"])
        g = run.geometry(640, 400)
        self.desktop.click(*g.ball_centre())
        run.wait_overlay(client=g.client_size, timeout=3)

        rc, line = self.wctl("close", OVERLAY)
        self.assertEqual((rc, line), (0, "ok"))
        closed = time.monotonic()
        # The close is taken at once: the overlay is hidden, and the shutdown's wait begins.
        h.wait_for(lambda: (self.desktop.style(OVERLAY) or {"visible": "0"})["visible"] == "0", 1,
                   interval=0.02, message="the close waited for the hung program")
        self.assertLess(time.monotonic() - closed, 1.0)
        # Its 1000 passes of at least 1 ms, the stand-in terminated at the last.
        self.assertExitsWith(run, 0, 20)
        self.assertEqual(self.wctl("wait-gone", MAIN, 3000), (0, "gone"))
        self.assertEqual(run.log.records("hang", "end"), [], "the stand-in was terminated in its hang")

    def test_a_slow_activation_does_not_hold_the_fold_after_a_tap(self):
        # The next activation of the stand-in takes 6 s. The tap on the ball takes the
        # foreground; the tracking hands it back, and the stand-in's activation begins its 6 s.
        # A tap on the ball meanwhile folds at once.
        run = Run(self).attached()
        run.command("hang_on_activate 6000")
        g = run.geometry()
        run.wait_reachable(g.ball_centre())
        self.desktop.click(*g.ball_centre())
        run.wait_overlay(client=g.client_size)
        begin = run.log.wait("hang", "begin", timeout=5)
        self.assertEqual(begin.fields, ["begin", "6000"])
        run.wait_reachable(g.ball_centre())
        tapped = time.monotonic()
        self.desktop.click(*g.ball_centre())
        run.wait_overlay(client=(32, 32), timeout=6)
        folded = time.monotonic() - tapped
        self.assertEqual(run.log.records("hang", "end"), [],
                         f"the fold came only after the activation ({folded:.1f} s)")
        self.assertEqual(clicks(run), [])
        # The foreground goes back to the inner window once the activation is over. Wine leaves
        # no foreground window at all after the stand-in's late activation (the stand-in logs
        # "foreground other 0x0"), and velto leaves a desktop without one alone, as it must a
        # locked session (TForegroundKeeper): the next tap, which takes the foreground, is what
        # hands it back then.
        run.log.wait("hang", "end", timeout=10)
        run.click_and_settle(g.ball_centre(), corrected=True)
        run.wait_overlay(client=g.client_size)
        h.wait_for(lambda: (run.log.last("foreground") or h.LogRecord("0 x")).fields[:1] == ["sub"], 5,
                   message=f"the inner window never came back in front:\n{run.log.text()}")
        self.assertEqual(clicks(run), [])


# ---------------------------------------------------------------- no tap lost

class FirstTapTest(TapsTestCase):
    TIME_LIMIT = 240
    STARTS = 20

    def test_a_tap_right_after_attaching_keeps_the_keyboard_open(self):
        # The tap comes right after the start-up's Escape, before the first tracking tick, which
        # re-anchors; the keyboard stays open across it, every time.
        lost = []
        for i in range(self.STARTS):
            with self.subTest(start=i), self.one_run() as run:
                # Looked for closely: the first tick comes 0.1 s after the Escape. The ball is
                # where the start-up folds it, at the configured corner (0, 0) + 2; the tap comes
                # once the overlay is back on top of the windows the start-up brought forward.
                escape = h.wait_for(lambda: run.log.last("msg", "sub", "keyup"), 10, interval=0.002)
                g = OverlayGeometry(2, 2, 800, 450)
                run.wait_reachable(g.ball_centre())
                self.desktop.click(*g.ball_centre())
                run.wait_overlay(client=g.client_size, timeout=3)
                # The tap took the foreground; the tick that gives it back is the first one, or
                # a later one: the re-anchoring has run once the inner window is in front again.
                taken = h.wait_for(lambda: next((r for r in run.log.records("foreground", "other")
                                                 if r.t >= escape.t and "TfrmVelto" in r.line), None), 5,
                                   message=f"the tap never took the foreground:\n{run.log.text()}")
                h.wait_for(lambda: any(r.t >= taken.t for r in run.log.records("foreground", "sub")), 5,
                           message=f"the foreground never went back:\n{run.log.text()}")
                if run.client() != g.client_size or clicks(run):
                    lost.append((i, run.client(), clicks(run)))
        self.assertEqual(lost, [], "taps lost: (start, client size, clicks on the stand-in)")


class TypingTest(TapsTestCase):
    """200 keys at a human pace, each tap an X click at a key's centre 80 to 150 ms after the
    one before, with the default Activate on tap=1: every tap takes the foreground and the
    tracking hands it back, often while the next tap comes."""

    TIME_LIMIT = 180
    KEYS = 200
    LETTERS = "QWERTYUIOPASDFGHJKLZXCVBNM"

    def test_typing_at_a_human_pace_types_every_key_and_no_tap_falls_through(self):
        run = Run(self, env=TRACE).inner_attached()
        g = run.unfold()
        rng = random.Random(29)
        typed = [rng.choice(self.LETTERS) for _ in range(self.KEYS)]
        before = len(run.messages())
        for key in typed:
            self.desktop.click(*g.key(key).centre())
            time.sleep(rng.uniform(0.08, 0.15))  # the user's pace, not a wait for velto
        want = triples([ord(k.lower()) for k in typed])
        h.wait_with_progress(lambda: len(run.messages(before)) >= len(want),
                             lambda: len(run.messages(before)), 10,
                             message=f"keys missing: {len(run.messages(before)) // 3} of "
                                     f"{self.KEYS} typed; clicks on the stand-in: {clicks(run)}")
        self.assertEqual(clicks(run), [], "taps fell through to the navigation window")
        self.assertEqual(run.messages(before), want)


if __name__ == "__main__":
    unittest.main()
