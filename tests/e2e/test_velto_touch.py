"""velto.exe under Wine with the settings for touch screens: Backspace held down repeats, and taps
that leave the foreground with the navigation window. Real presses through xdotool, over the
stand-in navigation program.
"""

import unittest

import harness as h

from velto_run import (OVERLAY, SUB, Run, VeltoTestCase, start_module_desktop, stop_module_desktop,
                       triples)

BACKSPACE, LETTER_A, ESCAPE = 8, 97, 27
WS_EX_APPWINDOW, WS_EX_NOACTIVATE = 0x40000, 0x08000000
REPEAT = {"Key repeat delay": 400, "Key repeat interval": 50}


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


if __name__ == "__main__":
    unittest.main()
