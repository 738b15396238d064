"""velto.exe under Wine against what the screen and the system do to its overlay: a minimise,
a hide, a move out of the stay-on-top band, a navigation window placed partly off the screen,
and the moves of folding and unfolding. One Wine desktop for the module (1024 by 768, no window
manager); every test runs velto in a fresh work folder over the stand-in.
"""

import re
import unittest

import harness as h

import velto_run
from velto_run import OVERLAY, start_module_desktop, stop_module_desktop, triples

SCREEN = (0, 0, 1024, 768)
WS_EX_TOPMOST = 0x8
SC_MINIMIZE = 0xF020
SW_MINIMIZE = 6
SW_HIDE = 0
HWND_NOTOPMOST = -2
SWP_NOZORDER, SWP_NOACTIVATE, SWP_HIDEWINDOW = 0x4, 0x10, 0x80
FOLDED, UNFOLDED = (34, 34), (797, 447)


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


def inside(rect, area=SCREEN):
    left, top, right, bottom = rect
    return left >= area[0] and top >= area[1] and right <= area[2] and bottom <= area[3]


class Run(velto_run.Run):
    def attached_at(self, folded):
        """The start-up has run (its Escape, the inner window in front) and the overlay sits at
        the folded rectangle the test expects, its ball drawn."""
        done = self.log.wait("msg", "sub", "keyup", timeout=10)
        h.wait_for(lambda: any(r.t >= done.t for r in self.log.records("foreground", "sub")), 5,
                   message=f"inner window never in front:\n{self.log.text()}")
        self.wait_overlay(rect=folded)
        self.wait_ball()
        return self


class MinimiseTest(velto_run.VeltoTestCase):
    def assertFoldedOnTop(self, run):
        st = self.desktop.style(OVERLAY)
        self.assertEqual(st["iconic"], "0", st)
        self.assertEqual(st["visible"], "1", st)
        self.assertTrue(int(st["exstyle"], 16) & WS_EX_TOPMOST, st)
        self.assertEqual(run.rect(), (2, 2, 36, 36), "folded at the navigation window's corner")

    def test_the_system_minimise_is_refused(self):
        run = Run(self).attached_at((2, 2, 36, 36))
        # As the taskbar does for the active window's button; sent, so that it has been handled
        # when wctl returns.
        self.assertEqual(self.wctl("send", OVERLAY, "WM_SYSCOMMAND", SC_MINIMIZE, 0)[0], 0)
        self.assertFoldedOnTop(run)
        run.wait_ball()
        run.unfold()

    def test_a_minimise_by_another_program_is_undone(self):
        run = Run(self).attached_at((2, 2, 36, 36))
        self.assertEqual(self.wctl("show", OVERLAY, SW_MINIMIZE)[0], 0)
        h.wait_for(lambda: self.desktop.style(OVERLAY)["iconic"] == "0", 5,
                   message="the overlay stayed minimised")
        run.wait_overlay(rect=(2, 2, 36, 36))
        self.assertFoldedOnTop(run)
        run.wait_ball()
        # Wine makes the overlay its thread's active window on the way (the foreground stays
        # with the inner window), so a tap then takes no foreground that would come back.
        g = run.unfold(corrected=False)
        run.tap(g, "Q", corrected=False)
        self.assertEqual(run.messages()[-3:], triples([ord("q")]))


class HideAndStayOnTopTest(velto_run.VeltoTestCase):
    """Another program hides the overlay or takes it out of the stay-on-top band: it is shown and
    put back by itself, without a tick (tracking off), and the ball still unfolds."""

    def test_a_hide_or_a_loss_of_stay_on_top_by_another_program_is_undone(self):
        cases = [
            ("ShowWindow(SW_HIDE)", ("show", OVERLAY, SW_HIDE)),
            ("SetWindowPos(SWP_HIDEWINDOW)",
             ("setwindowpos", OVERLAY, 0, SWP_HIDEWINDOW | SWP_NOZORDER | SWP_NOACTIVATE)),
            ("SetWindowPos(HWND_NOTOPMOST)", ("setwindowpos", OVERLAY, HWND_NOTOPMOST, SWP_NOACTIVATE)),
        ]
        for name, call in cases:
            with self.subTest(name):
                run = Run(self, velto_ini={"Window search update": "0"})
                try:
                    run.attached_at((2, 2, 36, 36))
                    self.assertEqual(self.wctl(*call)[0], 0)

                    def back():
                        st = self.desktop.style(OVERLAY)
                        return st["visible"] == "1" and int(st["exstyle"], 16) & WS_EX_TOPMOST

                    h.wait_for(back, 5, message=f"the overlay stayed hidden or below: {self.desktop.style(OVERLAY)}")
                    run.wait_overlay(rect=(2, 2, 36, 36))
                    run.wait_ball()
                    g = run.unfold(corrected=False)
                    run.tap(g, "Q", corrected=False)
                    self.assertEqual(run.messages()[-3:], triples([ord("q")]))
                finally:
                    # The next case must not find this run's windows.
                    run.stop()
                    self.runs.remove(run)


class ImposedRectangleTest(velto_run.VeltoTestCase):
    def test_a_rectangle_another_program_gives_is_put_back(self):
        # With tracking off no tick runs at all: only the system's report of the change can bring
        # the overlay back.
        run = Run(self, velto_ini={"Window search update": "0"}).attached_at((2, 2, 36, 36))
        for rect in [(300, 200, 34, 447), (400, 300, 100, 60)]:
            with self.subTest(rect=rect):
                self.assertEqual(self.wctl("move", OVERLAY, *rect), (0, "moved=1"))
                run.wait_overlay(rect=(2, 2, 36, 36))
                run.wait_ball()
        g = run.unfold(corrected=False)
        self.assertEqual(self.wctl("move", OVERLAY, 2, 2, 34, 447), (0, "moved=1"))
        run.wait_overlay(rect=(2, 2, 2 + UNFOLDED[0], 2 + UNFOLDED[1]))
        run.tap(g, "Q", corrected=False)
        self.assertEqual(run.messages()[-3:], triples([ord("q")]))


class OffScreenTest(velto_run.VeltoTestCase):
    def test_navigation_window_up_and_left_of_the_screen(self):
        # The common way to hide the navigation program's frame.
        run = Run(self, velto_ini={"Window left": -30, "Window top": -30})
        # The ball (client 0..31) just on the screen: the window's border lies off it.
        run.attached_at((-1, -1, 33, 33))
        self.assertEqual(self.desktop.rect(velto_run.MAIN), (-30, -30, 770, 420))
        g = run.unfold()
        self.assertEqual(run.rect(), (-1, -1, -1 + 797, -1 + 447), "the unfolded overlay moves no further")
        for key in g.visible_keys():
            self.assertTrue(inside((key.left, key.top, key.right, key.bottom)), key)
        # The leftmost keys of the first and the last character row take real taps.
        run.tap(g, "`")
        run.tap(g, "Z")
        self.assertEqual(run.messages()[-6:], triples([ord("`"), ord("z")]))

    def test_keys_past_the_bottom_shift_the_keyboard_up_the_least(self):
        run = Run(self, velto_ini={"Window top": 400}).attached_at((2, 402, 36, 436))
        described = velto_run.OverlayGeometry(2, 402, 800, 450)
        lowest = max(k.bottom for k in described.visible_keys())
        self.assertGreater(lowest, SCREEN[3], "the described place puts keys off the screen")
        shift = lowest - SCREEN[3]
        run.unfold()
        self.assertEqual(run.rect(), (2, 402 - shift, 2 + 797, 402 - shift + 447))
        g = run.geometry()
        self.assertEqual(max(k.bottom for k in g.visible_keys()), SCREEN[3])
        for key in g.visible_keys():
            self.assertTrue(inside((key.left, key.top, key.right, key.bottom)), key)
        run.tap(g, "Space")
        self.assertEqual(run.messages()[-3:], triples([32]))
        run.click_and_settle(g.ball_centre())
        run.wait_overlay(rect=(2, 402, 36, 436))


class OneMoveTest(velto_run.VeltoTestCase):
    FOLDS = 10
    TIME_LIMIT = 20 + 8 * FOLDS  # each unfold and fold waits for the foreground to come back

    def test_each_fold_and_unfold_is_one_move_to_its_final_rectangle(self):
        # Under a window manager every move can be taken as the window's new state: a fold in
        # steps left a 34 by 447 strip about once in four. The trace lists every move velto makes.
        run = Run(self, env={"VELTO_TRACE": "velto.trace"}).attached_at((2, 2, 36, 36))
        trace = run.dir / "velto.trace"
        hwnd = int(self.wctl("find", OVERLAY)[1].split("=", 1)[1], 16)
        pattern = re.compile(r"^\d+ ([0-9a-f]+) call movewindow x=(-?\d+) y=(-?\d+) w=(-?\d+) h=(-?\d+)")

        def moves():
            found = (pattern.match(line) for line in trace.read_text().splitlines())
            return [tuple(int(v) for v in m.group(2, 3, 4, 5)) for m in found if m and int(m.group(1), 16) == hwnd]

        start = len(moves())
        for _ in range(self.FOLDS):
            g = run.unfold()
            run.click_and_settle(g.ball_centre())
            run.wait_overlay(rect=(2, 2, 36, 36))
        self.assertEqual(moves()[start:], [(2, 2) + UNFOLDED, (2, 2) + FOLDED] * self.FOLDS,
                         "every fold and unfold is one move, straight to its final rectangle")


if __name__ == "__main__":
    unittest.main()
