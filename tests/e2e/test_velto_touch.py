"""velto.exe under Wine with the settings for touch screens: Backspace held down repeats, and taps
that leave the foreground with the navigation window. Real presses through xdotool, over the
stand-in navigation program. And what a touch screen needs by default: every window of ours
opts out of the system's press-and-hold and touch feedback, the overlay goes back on top after a
display change or a resume, and the program imports nothing that Windows 7 lacks.
"""

import shutil
import subprocess
import unittest

import harness as h

from velto_run import (OVERLAY, SUB, TITLE, Run, VeltoTestCase, start_module_desktop,
                       stop_module_desktop, triples)

BACKSPACE, LETTER_A, ESCAPE = 8, 97, 27
WS_EX_APPWINDOW, WS_EX_NOACTIVATE = 0x40000, 0x08000000
REPEAT = {"Key repeat delay": 400, "Key repeat interval": 50}
# Press-and-hold, pen-tap and barrel feedback and flicks disabled: the gesture query's answer and
# the pen service's property.
NO_TOUCH_GESTURES = 0x00010019
WM_SETTINGCHANGE, WM_DISPLAYCHANGE, WM_POWERBROADCAST, WM_WTSSESSION_CHANGE = 0x001A, 0x007E, 0x0218, 0x02B1
PBT_APMRESUMESUSPEND, PBT_APMRESUMEAUTOMATIC, PBT_POWERSETTINGCHANGE = 0x7, 0x12, 0x8013
WTS_SESSION_LOCK, WTS_SESSION_UNLOCK = 0x7, 0x8
SPI_SETWORKAREA, SPI_SETFOREGROUNDLOCKTIMEOUT = 0x2F, 0x2001


def velto_builds():
    """(name, path) of each velto.exe built: the 64-bit one, and the 32-bit one when there."""
    builds = [("64-bit", h.find_exe("velto.exe"))]
    try:
        builds.append(("32-bit", h.find_exe("velto.exe", h.MACHINE_X86)))
    except FileNotFoundError:
        pass
    return builds


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


class KeyRepeatTest(VeltoTestCase):
    def held_backspaces(self, run, seconds):
        """Holds Backspace for seconds, then taps A: once A has come, every key the hold sent is
        in. Returns the codes sent from the press on, A last."""
        g = run.unfold()
        before = len(run.messages())
        self.desktop.hold(*g.key("Backspace").centre(), seconds)
        run.tap(g, "A")
        sent = run.messages(before)
        self.assertEqual(len(sent) % 3, 0, sent)
        codes = [code for kind, code, _ in sent[::3]]
        self.assertEqual(sent, triples(codes), "each key whole: key-down, character, key-up")
        return codes

    def test_a_held_backspace_repeats_after_the_delay_and_sends_nothing_on_release(self):
        run = Run(self, REPEAT).attached()
        codes = self.held_backspaces(run, 1.4)
        self.assertEqual(codes[-1], LETTER_A)
        backspaces = codes[:-1]
        self.assertEqual(set(backspaces), {BACKSPACE}, "no other key")
        # At 400, 450, ... 1400 ms: 21 on an exact clock. Wine's timers are coarse and a loaded
        # machine delays them, so a range; one per tap of the hold would be 1.
        self.assertGreaterEqual(len(backspaces), 12, codes)
        self.assertLessEqual(len(backspaces), 26, codes)

    def test_without_the_setting_a_hold_sends_one_backspace(self):
        run = Run(self).attached()
        self.assertEqual(self.held_backspaces(run, 1.4), [BACKSPACE, LETTER_A])


class TapActivationTest(VeltoTestCase):
    def test_taps_leave_the_foreground_with_the_inner_window_only_when_asked(self):
        cases = [  # name, settings, whether a tap takes the foreground from the inner window
            ("default", {}, True),
            ("Activate on tap=0", {"Activate on tap": 0}, False),
        ]
        for name, ini, activates in cases:
            with self.subTest(name), self.one_run(velto_ini=ini) as run:
                run.attached()
                mark = len(run.log.records())
                # By default each tap waits, as a user would, until the foreground is back.
                g = run.unfold()
                for key in ("Q", "W", "E"):
                    run.tap(g, key)
                self.assertEqual(run.messages(), triples([ESCAPE, 113, 119, 101]))
                since = run.log.records()[mark:]
                changes = [r for r in since if r.kind == "activate"]
                if activates:
                    # The described way: each tap takes it, the next tracking tick hands it back.
                    back = [r for r in changes if r.fields == ["main", "1"]]
                    self.assertGreaterEqual(len(back), 4, f"a hand-back per tap:\n{run.log.text()}")
                else:
                    self.assertEqual(changes, [], f"a navigation window's activation changed:\n{run.log.text()}")
                    self.assertEqual([r for r in since if r.kind == "foreground"], [],
                                     "the foreground never moved")
                h.wait_for(lambda: f"class={SUB}" in self.wctl("fg")[1], 3,
                           message=f"foreground: {self.wctl('fg')[1]}")

    def test_without_activation_the_taskbar_entry_stays_and_closes_the_overlay(self):
        run = Run(self, {"Activate on tap": 0}).attached()
        exstyle = int(self.desktop.style(OVERLAY)["exstyle"], 16)
        self.assertEqual(exstyle & (WS_EX_APPWINDOW | WS_EX_NOACTIVATE), WS_EX_APPWINDOW | WS_EX_NOACTIVATE)
        run.unfold()
        self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
        run.log.wait("quit", "received")
        self.assertEqual(run.log.wait("exit").fields, ["0"])
        self.assertExitsWith(run, 0, 3)


class GestureOptOutTest(VeltoTestCase):
    TIME_LIMIT = 40 * 2  # a run of each build, each with a whole test's time
    def windows(self):
        """(hwnd, class, visible, answer, property) of each top-level window of velto's process,
        as the pen and touch service would learn them."""
        rc, line = self.wctl("pid", OVERLAY)
        self.assertEqual(rc, 0, line)
        rc, line = self.wctl("gestures", line.split("=", 1)[1])
        self.assertEqual(rc, 0, line)
        rows = []
        for entry in line.split()[1:]:
            hwnd, cls, visible, answer, prop = entry.split(",")
            rows.append((int(hwnd, 16), cls, visible == "1", answer, int(prop, 16)))
        return rows

    def test_every_window_that_takes_taps_answers_the_query_and_carries_the_property(self):
        for name, exe in velto_builds():
            with self.subTest(name), self.one_run(exe=exe) as run:
                run.attached()
                for folded in (True, False):
                    if not folded:
                        run.unfold()
                    shown = [w for w in self.windows() if w[2]]
                    self.assertIn(self.desktop.find(OVERLAY), [w[0] for w in shown])
                    for hwnd, cls, _, answer, prop in shown:
                        self.assertEqual((cls, answer, prop), (cls, hex(NO_TOUCH_GESTURES), NO_TOUCH_GESTURES),
                                         f"window 0x{hwnd:x} ({'folded' if folded else 'unfolded'})")


class DesktopChangeTest(VeltoTestCase):
    """Another program's stay-on-top window comes up over the ball without telling anyone (no
    activation, no focus), and the navigation window moves; tracking ticks once a minute, so only
    the notification can bring the overlay back and make it follow."""

    NOTIFICATIONS = [  # name, the broadcasts the system makes
        ("display change", [(WM_DISPLAYCHANGE, 32, (768 << 16) | 1024)]),
        ("resume", [(WM_POWERBROADCAST, PBT_APMRESUMEAUTOMATIC, 0), (WM_POWERBROADCAST, PBT_APMRESUMESUSPEND, 0)]),
        ("work area", [(WM_SETTINGCHANGE, SPI_SETWORKAREA, 0)]),
        # A Modern Standby PC wakes with the display's power setting alone; the session's unlock
        # comes as its own message. Windows sends both only to a window that registered for them;
        # here they are sent as another program may send them, with no setting to read.
        ("display on", [(WM_POWERBROADCAST, PBT_POWERSETTINGCHANGE, 0)]),
        ("session unlock", [(WM_WTSSESSION_CHANGE, WTS_SESSION_UNLOCK, 1)]),
    ]

    TIME_LIMIT = 40 * len(NOTIFICATIONS)  # a run of its own for each, each with a whole test's time

    def restacking_done(self, trace):
        """Whether velto has put itself back on top for the last time after its last change of
        the order (its trace: each change restacks at once and at three follow-ups, the last
        numbered 2). Until then a follow-up would bring it back over the probe's window by
        itself."""
        try:
            lines = trace.read_text("latin-1").splitlines()
        except FileNotFoundError:
            return False
        follow_ups = [i for i, line in enumerate(lines) if " call follow-up " in line]
        if not follow_ups or not lines[follow_ups[-1]].split(" call ", 1)[1].startswith("follow-up 2"):
            return False
        # The last follow-up's own restack, and no restack of a change after it.
        return sum(" call restacked" in line for line in lines[follow_ups[-1]:]) <= 1

    def broadcast(self, msg, wp, lp):
        self.assertEqual(self.wctl("broadcast", msg, wp, lp), (0, "ok"))

    def on_top_at(self, point):
        return self.desktop.x_window_at(*point)

    def test_the_overlay_wins_over_a_window_raised_above_it_and_follows_at_once(self):
        for name, broadcasts in self.NOTIFICATIONS:
            trace = self.desktop.work_dir(f"{type(self).__module__}-{self._testMethodName}") / "trace.log"
            trace.unlink(missing_ok=True)
            with self.subTest(name), self.one_run(velto_ini={"Window search update": 60000},
                                                  env={"VELTO_TRACE": h.winpath(trace)}) as run:
                run.attached(tracking=False)
                run.wait_overlay(rect=(2, 2, 36, 36))
                h.wait_for(lambda: self.restacking_done(trace), 10,
                           message=f"velto never finished restacking:\n{trace.read_text('latin-1')[-2000:]}")
                overlay = self.desktop.x_window(TITLE)
                cover = self.desktop.wctl_start("cover", 0, 0, 300, 300, 30000)
                try:
                    self.assertEqual(self.wctl("wait-window", "WctlCover", 5000, "visible")[0], 0)
                    covering = self.desktop.x_window("wctl cover")
                    h.wait_for(lambda: self.on_top_at((19, 19)) == covering, 5,
                               message="the probe's window never came over the ball")
                    run.command("move 100 80 800 450")
                    run.log.wait("rect", "main", "100", "80", "900", "530")
                    # A setting that changes neither the display nor the order, and the
                    # session's lock: nothing moves.
                    self.broadcast(WM_SETTINGCHANGE, SPI_SETFOREGROUNDLOCKTIMEOUT, 0)
                    self.broadcast(WM_WTSSESSION_CHANGE, WTS_SESSION_LOCK, 1)
                    self.assertEqual(self.on_top_at((19, 19)), covering)
                    self.assertEqual(run.rect(), (2, 2, 36, 36))
                    for b in broadcasts:
                        self.broadcast(*b)
                    h.wait_for(lambda: run.rect() == (102, 82, 136, 116), 1,
                               message=f"the overlay did not follow: {run.rect()}")
                    h.wait_for(lambda: self.on_top_at((119, 99)) == overlay, 1,
                               message="the probe's window stayed above the ball")
                    run.unfold(corrected=False)
                finally:
                    self.wctl("close", "WctlCover")
                    self.assertEqual(cover.result(), (0, "closed"))


class ImportTableTest(unittest.TestCase):
    def test_no_call_that_windows_7_lacks_is_imported(self):
        objdump = shutil.which("x86_64-w64-mingw32-objdump")
        if objdump is None:
            self.skipTest("no x86_64-w64-mingw32-objdump")
        for name, exe in velto_builds():
            with self.subTest(name):
                table = subprocess.run([objdump, "-p", str(exe)], capture_output=True, text=True,
                                       check=True, timeout=60).stdout
                self.assertIn("USER32.dll", table, "the import table was read")
                self.assertIn("SetWindowPos", table)
                # Looked up at run time: Windows XP lacks the power-setting calls, and the session
                # calls live in a library loaded only for them.
                for call in ("SetWindowFeedbackSetting", "RegisterPowerSettingNotification",
                             "WTSRegisterSessionNotification"):
                    self.assertNotIn(call, table)


if __name__ == "__main__":
    unittest.main()
