"""velto.exe under Wine when input piles up or the navigation program stops answering: a flood
of posted taps, a message too large for Wine to hand over, and the stand-in hanging while keys
are typed and while the folded overlay sits behind another program's window. One Wine desktop
for the module; every test runs velto in a fresh work folder.
"""

import unittest

import harness as h

import velto_run
from velto_run import OVERLAY, start_module_desktop, stop_module_desktop, triples

ESCAPE = 27
KEYS = "QWERT"


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


class Run(velto_run.Run):
    def wait_messages(self, n, stall=10):
        """Waits for n key messages in all, for as long as more keep coming."""
        h.wait_with_progress(lambda: len(self.messages()) >= n, lambda: len(self.messages()), stall,
                             message=f"{len(self.messages())} key messages, not {n}")


class PileUpTest(velto_run.VeltoTestCase):
    TIME_LIMIT = 120

    def test_a_posted_flood_of_2000_taps_arrives_whole_and_in_order(self):
        # All posted before velto has handled the first, so every other tap is taken among the
        # pending messages between a key's character and its key-up.
        run = Run(self).inner_attached()
        g = run.unfold()
        points = []
        for k in KEYS:
            x, y = g.key(k).centre()
            points += [x - g.client[0], y - g.client[1]]
        n = 2000
        self.assertEqual(self.wctl("postflood", OVERLAY, n, *points), (0, f"posted {n}"))
        run.wait_messages(3 + 3 * n)
        codes = [ord(KEYS[i % len(KEYS)].lower()) for i in range(n)]
        self.assertEqual(run.messages(), triples([ESCAPE] + codes))
        self.assertIsNone(run.proc.poll(), "velto ended")
        # Still typing after it.
        run.tap(g, "Q")
        self.assertEqual(run.messages(3 + 3 * n), triples([ord("q")]))

    def test_a_message_larger_than_a_megabyte_ends_nothing(self):
        run = Run(self).inner_attached()
        for call in (("bigtext", OVERLAY, 1_100_000), ("copydata", OVERLAY, 3_000_000)):
            with self.subTest(call[0]):
                rc, line = self.wctl(*call, timeout=30)
                self.assertEqual(rc, 0, line)
                # velto takes its next message as ever: a message sent now is answered.
                self.assertEqual(self.wctl("send", OVERLAY, 0, 0, 0), (0, "result=0"))
                self.assertIsNone(run.proc.poll(), f"velto ended after {call[0]}")
        g = run.unfold()
        run.tap(g, "Q")
        self.assertEqual(run.messages(), triples([ESCAPE, ord("q")]))
        self.assertIsNone(run.proc.poll(), "velto ended")
        self.assertEqual(run.log.records("quit"), [], "the navigation program was asked to quit")
        self.assertEqual(run.log.records("exit"), [])


class HangTest(velto_run.VeltoTestCase):
    TIME_LIMIT = 60

    def ball_tap(self, run, client):
        """A real tap on the ball, then waits for the overlay's new client size; the tracking
        cannot give the foreground back while the stand-in hangs, so nothing more is waited for."""
        left, top, _, _ = run.rect()
        point = velto_run.OverlayGeometry(left, top, 800, 450).ball_centre()
        run.wait_reachable(point)
        self.desktop.click(*point)
        run.wait_overlay(client=client)

    def assertStillHung(self, run, what):
        self.assertEqual(run.log.records("hang", "end"), [], f"the hang was over before {what}")

    def test_a_hang_while_typing_leaves_the_ball_working_and_the_keys_arrive_after_it(self):
        run = Run(self).inner_attached()
        g = run.unfold()
        run.command("hang 5000")
        run.log.wait("hang", "begin")
        for k in "WER":
            point = g.key(k).centre()
            run.wait_reachable(point)
            self.desktop.click(*point)
        self.ball_tap(run, (32, 32))
        self.ball_tap(run, g.client_size)
        self.assertStillHung(run, "the ball folded and unfolded")
        end = run.log.wait("hang", "end", timeout=10)
        run.wait_messages(12)
        self.assertEqual(run.messages(), triples([ESCAPE] + [ord(k) for k in "wer"]))
        keys = [r for r in run.log.records("msg") if r.fields[0] == "sub"][3:]
        self.assertTrue(all(r.t >= end.t for r in keys), run.log.text())
        self.assertIsNone(run.proc.poll(), "velto ended")

    # Points of the ball's rim, client coordinates: where the ring of keys waiting lies.
    RIM = [(15, 3), (3, 15), (27, 15), (15, 27), (7, 7), (23, 23)]

    def ring_shows(self, run, shot):
        """Whether the ball wears its amber ring: at every rim point red and green strong, blue
        weak, where the plain ball's rim is dark red. The centre stays red either way."""
        left, top, _, _ = run.rect()
        image = self.desktop.grab(run.dir / shot)
        for x, y in self.RIM:
            r, g, b = image.pixel(left + 1 + x, top + 1 + y)
            if not (4 * g > 3 * r > 360 and 2 * b < g):
                return False
        return True

    def test_keys_waiting_for_a_hung_program_show_on_the_ball_until_they_arrive(self):
        run = Run(self).attached()
        g = run.unfold()
        self.assertFalse(self.ring_shows(run, "plain.png"), "the ring before anything waits")
        run.command("hang 6000")
        run.log.wait("hang", "begin")
        point = g.key("W").centre()
        run.wait_reachable(point)
        self.desktop.click(*point)
        h.wait_for(lambda: self.ring_shows(run, "waiting-unfolded.png"), 3, interval=0.05,
                   message="no ring on the unfolded overlay's ball while w waits")
        self.ball_tap(run, (32, 32))
        h.wait_for(lambda: self.ring_shows(run, "waiting-folded.png"), 3, interval=0.05,
                   message="no ring on the folded ball while w waits")
        run.wait_ball()  # its middle still the red ball
        self.assertStillHung(run, "the ring was seen")
        end = run.log.wait("hang", "end", timeout=10)
        run.wait_messages(6)
        h.wait_for(lambda: not self.ring_shows(run, "delivered.png"), 3, interval=0.05,
                   message="the ring stayed after the keys arrived")
        self.assertEqual(run.messages(), triples([ESCAPE, ord("w")]))
        self.assertTrue(all(r.t >= end.t for r in run.log.records("msg")[3:]), run.log.text())
        run.wait_ball()
        self.assertIsNone(run.proc.poll(), "velto ended")

    def test_a_hang_while_folded_behind_another_window_leaves_the_ball_working(self):
        run = Run(self).inner_attached()
        # Under Wine the foreground cannot leave a program that does not answer, so the stand-in
        # hangs as it loses the foreground, before the tracking could take it back (the tracking
        # asks first, and its question waits behind the loss). Armed before the other program
        # starts, whose window takes the foreground by itself as it is shown; the stand-in arms
        # it in the timer call that takes the command file, before it can hear of any loss.
        run.command("hang_on_deactivate 5000")
        other_dir = self.desktop.work_dir(f"{__name__}-other")
        h.write_standin_ini(other_dir, main_class="OTHER_MAIN", sub_class="OTHER_SUB", windows="main",
                            delay_ms=0, rect="500,500,200,150")
        self.extra.append(self.desktop.run(h.find_exe("standin.exe"), other_dir))
        other = h.StandinLog(other_dir / "standin.log")
        other.wait("window", "main")
        # Where its start left the foreground with us, it is taken now (nothing changes where
        # it took it already).
        self.assertEqual(self.wctl("setfg", "OTHER_MAIN"), (0, "ok=1"))
        begin = run.log.wait("hang", "begin")
        h.wait_for(lambda: self.wctl("fg")[1].split()[1:2] == ["class=OTHER_MAIN"], 5,
                   message=f"the other window never took the foreground: {self.wctl('fg')}")
        # The foreground correction meets a program that does not answer: it lets it be.
        g = run.geometry()
        self.ball_tap(run, g.client_size)
        self.ball_tap(run, (32, 32))
        self.assertStillHung(run, "the ball unfolded and folded")
        end = run.log.wait("hang", "end", timeout=10)
        self.assertGreaterEqual(end.t - begin.t, 4900)
        # Once it answers, the inner window is brought back in front.
        h.wait_for(lambda: any(r.t >= end.t for r in run.log.records("foreground", "sub")), 5,
                   message=f"inner window never back in front:\n{run.log.text()}")
        self.assertEqual(run.messages(), triples([ESCAPE]))
        self.assertIsNone(run.proc.poll(), "velto ended")


if __name__ == "__main__":
    unittest.main()
