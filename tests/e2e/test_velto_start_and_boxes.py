"""velto.exe under Wine where a car-PC user used to be left stuck: velto started twice, a box of
the navigation program's own while the tracking runs, a navigation program that needs several
seconds to show its windows, and one that ran before velto, whose end must close the overlay
whether velto can open its process or not. One Wine desktop for the module; every test runs velto in a
fresh work folder, which is also the folder the stand-in is launched in.
"""

import unittest

import harness as h

import velto_run
from velto_run import OVERLAY, TITLE, start_module_desktop, stop_module_desktop, triples

ESCAPE = 27
Q = 113
SW_HIDE = 0
WS_EX_TOPMOST = 0x8


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


class Run(velto_run.Run):
    def escapes(self):
        return [m for m in self.messages() if m == ("keydown", ESCAPE, 0)]


class StartTestCase(velto_run.VeltoTestCase):
    def proc_running(self, pid):
        rc, line = self.wctl("proc-exit", pid, 0)
        return rc == 1 and line == "running"


class SecondStartTest(StartTestCase):
    def test_two_starts_give_one_overlay_and_one_navigation_program(self):
        # The navigation program allows one copy per session, as real ones do: two launches
        # would have the second refuse and the overlays end with nothing to attach to.
        run = Run(self, standin_ini={"single": 1})
        other = self.desktop.run(run.exe, run.dir, output=run.dir / "velto2.out")
        self.extra.append(other)
        # Whichever took the session's name first runs; the other ends with 0 at once.
        starts = [run.proc, other]
        h.wait_for(lambda: any(p.poll() is not None for p in starts), 15,
                   message="neither start of velto ended")
        ended = next(p for p in starts if p.poll() is not None)
        survivor = next(p for p in starts if p is not ended)
        self.assertEqual(ended.poll(), 0)
        run.inner_attached(timeout=15)
        self.assertIsNone(survivor.poll(), "the overlay that runs ended")
        self.assertEqual(len(run.log.records("start")), 1, run.log.text())
        self.assertEqual(run.log.records("refused"), [])
        self.assertTrue(self.proc_running(run.pid))
        g = run.unfold()

        # A third start while the overlay is unfolded over the running navigation program:
        # nothing moves (a move would fold the overlay), nothing is sent, and it ends with 0.
        rects, messages = len(run.log.records("rect")), len(run.messages())
        third = self.desktop.run(run.exe, run.dir, output=run.dir / "velto3.out")
        self.extra.append(third)
        self.assertEqual(third.wait(15), 0)
        self.assertEqual(len(run.log.records("rect")), rects, run.log.text())
        self.assertEqual(len(run.messages()), messages, run.log.text())
        self.assertEqual(len(run.escapes()), 1)

        # The first overlay still types, unfolded as it was.
        run.wait_overlay(client=g.client_size)
        run.tap(g, "Q")
        self.assertEqual(run.messages(messages), triples([Q]))
        self.assertIsNone(survivor.poll())
        self.assertEqual(len(run.log.records("start")), 1)
        self.assertTrue(self.proc_running(run.pid))


class HiddenOverlayTest(StartTestCase):
    def test_an_overlay_another_program_hid_shows_itself_and_a_second_start_brings_it_forward(self):
        run = Run(self).attached()
        # Another program hides it: the overlay shows itself again, by itself, before any start.
        self.assertEqual(self.wctl("show", OVERLAY, SW_HIDE), (0, "was_visible=1"))
        h.wait_for(lambda: self.desktop.style(OVERLAY)["visible"] == "1", 5,
                   message="the overlay stayed hidden")
        # A second start then finds it shown and brings it forward.
        second = self.desktop.run(run.exe, run.dir, output=run.dir / "velto2.out")
        self.extra.append(second)
        self.assertEqual(second.wait(15), 0)
        st = self.desktop.style(OVERLAY)
        self.assertEqual(st["visible"], "1", st)
        self.assertEqual(st["iconic"], "0", st)
        self.assertTrue(int(st["exstyle"], 16) & WS_EX_TOPMOST, st)
        # On the screen as before, and a tap on the ball unfolds it.
        run.wait_ball()
        g = run.unfold()
        run.tap(g, "Q")
        self.assertEqual(run.messages(), triples([ESCAPE, Q]))
        self.assertEqual(len(run.log.records("start")), 1, "launched once")
        self.assertIsNone(run.proc.poll())


class AdoptedProgramTest(StartTestCase):
    """A stand-in that runs before velto is adopted: its end closes the overlay, also where velto
    cannot open its process (`deny_open`, refused as a program of another user would be), and
    then a close of the overlay neither waits for it nor ends it."""
    TIME_LIMIT = 60

    def running_standin(self, name, **settings):
        nav = self.desktop.work_dir(f"{__name__}-{self._testMethodName}-{name}")
        h.write_standin_ini(nav, delay_ms=0, **settings)
        self.extra.append(self.desktop.run(h.find_exe("standin.exe"), nav))
        log = h.StandinLog(nav / "standin.log")
        log.wait("window", "sub")
        if settings.get("deny_open"):
            self.assertEqual(log.records("deny_open")[0].fields, ["ok"], log.text())
        return nav, log

    def test_the_end_of_an_adopted_program_closes_the_overlay(self):
        for deny in (0, 1):
            with self.subTest(deny_open=deny):
                nav, log = self.running_standin(f"end{deny}", deny_open=deny)
                with self.one_run() as run:
                    log.wait("msg", "sub", "keyup", timeout=10)  # attached: the Escape came
                    self.assertEqual(run.log.records("start"), [], "adopted, not launched")
                    self.assertIsNone(run.proc.poll())
                    h.standin_command(nav, "exit 0")
                    log.wait("exit", timeout=5)
                    self.assertExitsWith(run, 0, 10)
                    self.assertEqual(self.wctl("nobox", TITLE, 0), (0, "none"))

    def test_closing_the_overlay_leaves_an_unopened_program_alone(self):
        nav, log = self.running_standin("ignore", deny_open=1, quit="ignore")
        run = Run(self)
        log.wait("msg", "sub", "keyup", timeout=10)
        self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
        # Nothing to wait on: no 1000 passes, and no "Abnormal termination!" at their end.
        self.assertExitsWith(run, 0, 5)
        self.assertEqual(self.wctl("nobox", TITLE, 0), (0, "none"))
        log.wait("quit", "received", timeout=5)
        self.assertEqual(log.records("exit"), [], "the user's program runs on")
        h.standin_command(nav, "hang 0")  # and still answers
        self.assertEqual(self.wctl("find", velto_run.MAIN)[0], 0)


class NavigationBoxTest(StartTestCase):
    def test_the_navigation_programs_own_box_stays_in_front_and_a_tap_answers_it(self):
        run = Run(self).inner_attached(timeout=15)
        run.command("msgbox Route?")
        rc, line = self.wctl("box", "standin")
        self.assertEqual((rc, line), (0, "text=Route?"))
        box = self.wctl("find", "#32770", "standin")[1].split("=", 1)[1]
        h.wait_for(lambda: (run.log.last("foreground") or h.LogRecord("0 x")).fields[:2]
                   == ["other", box], 5, message=f"the box never took the foreground:\n{run.log.text()}")
        shown = run.log.last("foreground")

        # A move of the main window: the overlay follows it at the next tick, the same tick that
        # would have pulled the foreground back. The box keeps it.
        run.command("move 10 10 800 450")
        run.wait_overlay(rect=(12, 12, 46, 46))
        self.assertEqual(run.log.last("foreground").line, shown.line, run.log.text())

        # A real tap on its OK answers it.
        ok = self.wctl("child", box, 1)[1].split("=", 1)[1]
        left, top, right, bottom = self.desktop.rect(ok)
        self.desktop.click((left + right) // 2, (top + bottom) // 2)
        closed = run.log.wait("msgbox", "closed", timeout=5)
        self.assertEqual(closed.fields[1:], ["1"])
        self.assertEqual(run.log.records("click"), [], "the tap reached a navigation window")

        # Gone, foreground keeping goes on: the main window taken to the front is corrected.
        run.command("foreground main")
        front = run.log.wait("cmd", "foreground")
        h.wait_for(lambda: any(r.t >= front.t for r in run.log.records("foreground", "sub")), 5,
                   message=f"the inner window never came back to the front:\n{run.log.text()}")


class SlowNavigationTest(StartTestCase):
    def test_a_navigation_program_needing_seconds_is_attached_with_a_window_wait(self):
        run = Run(self, velto_ini={"Window wait": 30000}, standin_ini={"delay_ms": 4000})
        run.inner_attached(timeout=15)
        self.assertGreaterEqual(run.log.records("window")[0].t, 4000)
        self.assertEqual(self.wctl("find", "#32770", TITLE)[0], 1, "a box came up")
        self.assertEqual(len(run.escapes()), 1)
        g = run.unfold()
        before = len(run.messages())
        run.tap(g, "Q")
        self.assertEqual(run.messages(before), triples([Q]))

    def test_closed_while_waiting_velto_ends_through_its_usual_shutdown(self):
        run = Run(self, velto_ini={"Window wait": 30000}, standin_ini={"delay_ms": 20000})
        pid = run.pid  # launched: the start-up is in its wait
        self.assertEqual(self.wctl("wait-window", OVERLAY, 5000, "visible")[0], 0)
        # It waits on where the 1000 short sleeps gave up within about a second with a box, and
        # answers meanwhile: a sent message comes back, and the close is taken.
        self.assertEqual(self.wctl("nobox", TITLE, 3000), (0, "none"))
        self.assertEqual(self.wctl("send", OVERLAY, 0, 0, 0), (0, "result=0"))
        self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
        self.assertExitsWith(run, 0, 15)
        self.assertEqual(run.log.records("window"), [], "velto ended only once the windows came")
        # The launched program, asked through our own queue, was ended at the last pass: gone
        # before velto, without an end of its own.
        self.assertFalse(self.proc_running(pid))
        self.assertEqual(run.log.records("exit"), [])


if __name__ == "__main__":
    unittest.main()
