"""velto.exe under Wine against messages that any program on the desktop can send or post to its
overlay window: a second WM_NCCREATE, a WM_NCDESTROY of a window nobody destroys, null pointers
where the system always gives a record, a button press that no button made. After each the
overlay still runs, draws, follows the navigation window and types, and the next tap on the
navigation window reaches that window, not the overlay. And the system's own commands posted to
it: after a move or size command, whose loop would take the next tap, and after the others, the
first real tap on the ball unfolds the keyboard.
"""

import re
import unittest

import harness as h

import velto_run
from velto_run import OVERLAY, start_module_desktop, stop_module_desktop, triples

ESCAPE, Q = 27, 113
WM_SIZE, WM_WINDOWPOSCHANGED, WM_NCCREATE, WM_NCDESTROY, WM_NCCALCSIZE = 0x05, 0x47, 0x81, 0x82, 0x83
SIZE_MINIMIZED = 1
MK_LBUTTON = 1
BALL = 15 | 15 << 16  # the ball's middle, in client coordinates


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


# Wine will not carry a null record across processes (the send fails in the sender), nor does it
# let a fault in the receiver through (a write through a pointer mapped nowhere is dropped); the
# rows for those show only that trying does no harm. A pointer into the overlay's own state, a
# WM_NCDESTROY and a press with no button down all reach the window procedure.
HOSTILE = [  # name, the wctl call that delivers it
    ("a second WM_NCCREATE carrying a pointer mapped nowhere", ("nccreate", OVERLAY, "0x5eedf00d")),
    ("a second WM_NCCREATE carrying a pointer into the overlay's own state",
     ("nccreate", OVERLAY, "userdata+8")),
    ("WM_NCCREATE with lParam 0", ("send", OVERLAY, WM_NCCREATE, 0, 0)),
    ("a WM_NCDESTROY sent from outside", ("send", OVERLAY, WM_NCDESTROY, 0, 0)),
    ("a WM_NCDESTROY posted from outside", ("post", OVERLAY, WM_NCDESTROY, 0, 0)),
    ("WM_NCCALCSIZE with lParam 0", ("send", OVERLAY, WM_NCCALCSIZE, 0, 0)),
    ("WM_NCCALCSIZE with wParam 1 and lParam 0", ("send", OVERLAY, WM_NCCALCSIZE, 1, 0)),
    ("WM_WINDOWPOSCHANGED with lParam 0", ("send", OVERLAY, WM_WINDOWPOSCHANGED, 0, 0)),
    ("a WM_SIZE that says minimised of a window that is not", ("send", OVERLAY, WM_SIZE, SIZE_MINIMIZED, 0)),
    ("a posted button press on the ball", ("post", OVERLAY, "WM_LBUTTONDOWN", MK_LBUTTON, BALL)),
    ("a sent button press on the ball", ("send", OVERLAY, "WM_LBUTTONDOWN", MK_LBUTTON, BALL)),
]


class HostileMessageTest(velto_run.VeltoTestCase):
    TIME_LIMIT = 20 + 15 * len(HOSTILE)

    def test_the_overlay_survives_every_hostile_message(self):
        for name, call in HOSTILE:
            with self.subTest(name):
                with self.one_run() as run:
                    self.check_survives(run.attached(), call)

    def check_survives(self, run, call):
        overlay = self.desktop.find(OVERLAY)
        self.desktop.wctl(*call)  # what it answers is the sender's business
        self.assertIsNone(run.proc.poll(), "velto ended")
        self.assertEqual(self.desktop.find(OVERLAY), overlay, "the overlay window went")

        # A tap on the navigation windows, well away from the overlay, reaches one of them.
        def presses():
            return [r for r in run.log.records("click") if r.fields[1] == "down"]
        before = len(presses())
        self.desktop.click(500, 300)
        h.wait_for(lambda: len(presses()) > before, 5,
                   message=f"the tap never reached the navigation program:\n{run.log.text()}")
        self.assertEqual(self.wctl("capture", OVERLAY), (0, "capture=0x0"),
                         "the overlay holds the capture with no button down")

        # Still tracking: the overlay follows the moved main window.
        run.command("move 50 80 700 400")
        run.wait_overlay(rect=(52, 82, 86, 116), client=(32, 32))
        run.wait_ball()

        # Still drawing and typing: the ball unfolds a keyboard composed for the new size.
        g = run.unfold(700, 400)
        run.tap(g, "Q")
        self.assertEqual(run.messages(), triples([ESCAPE, Q]))


SYSTEM_COMMANDS = [  # name, WM_SYSCOMMAND's wParam, whether the system's handling activates the overlay
    ("SC_MOVE", 0xF010, False),
    ("SC_SIZE", 0xF000, False),
    ("SC_MOVE by the caption (HTCAPTION in the low bits)", 0xF012, False),
    ("SC_MAXIMIZE", 0xF030, True),
    ("SC_KEYMENU", 0xF100, False),
    ("SC_RESTORE", 0xF120, False),
]


class SystemCommandTest(velto_run.VeltoTestCase):
    TIME_LIMIT = 20 + 15 * len(SYSTEM_COMMANDS)

    def test_no_system_command_takes_the_next_tap(self):
        for name, command, activates in SYSTEM_COMMANDS:
            with self.subTest(name):
                with self.one_run(env={"VELTO_TRACE": "velto.trace"}) as run:
                    self.check_next_tap(run.attached(), command, activates)

    def check_next_tap(self, run, command, activates):
        trace = run.dir / "velto.trace"
        taken = re.compile(rf"^\d+ [0-9a-f]+ syscommand wp={command:x} ", re.M)
        focused = run.focus_count()
        self.assertEqual(self.wctl("post", OVERLAY, "WM_SYSCOMMAND", command, 0), (0, "ok"))
        # The overlay has it in hand before the tap comes: a loop it started would take that tap.
        h.wait_for(lambda: taken.search(trace.read_text()), 5, message="the command never reached the overlay")
        if activates:
            # The overlay took the foreground; the tracking hands it back, and Wine raises the inner
            # window over the ball in X until the overlay restacks. The tap waits for that hand-over,
            # or it could land in that moment.
            h.wait_for(lambda: run.focus_count() > focused, 5,
                       message=f"the foreground never went back after the command:\n{run.log.text()}")
        self.assertIsNone(run.proc.poll(), "velto ended")
        g = run.unfold()  # the first tap on the ball
        self.assertEqual(self.wctl("capture", OVERLAY), (0, "capture=0x0"), "a loop of the system's holds the mouse")
        run.tap(g, "Q")
        self.assertEqual(run.messages(), triples([ESCAPE, Q]))


class CaptureTest(velto_run.VeltoTestCase):
    def test_a_real_press_holds_the_capture_until_its_release(self):
        run = velto_run.Run(self).attached()
        g = run.unfold()
        self.desktop.press(*g.key("Q").centre())
        overlay = self.desktop.find(OVERLAY)
        try:
            h.wait_for(lambda: self.wctl("capture", OVERLAY) == (0, f"capture=0x{overlay:x}"), 3,
                       message=f"no capture while the button is down: {self.wctl('capture', OVERLAY)}")
        finally:
            self.desktop.release()
        h.wait_for(lambda: len(run.messages()) >= 6, 5, message=run.log.text())
        self.assertEqual(self.wctl("capture", OVERLAY), (0, "capture=0x0"))
        self.assertEqual(run.messages(), triples([ESCAPE, Q]))


if __name__ == "__main__":
    unittest.main()
