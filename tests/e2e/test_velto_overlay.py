"""velto.exe itself under Wine, over the stand-in navigation program: start-up and attachment,
typing through real taps, what the screen shows, tracking and the foreground, and the ways the
program ends. One Wine desktop for the module; every test runs velto in a fresh work folder.

Key positions come from velto_geometry, worked out from the layout rules, never from the
program; a tap lands where a finger would, through xdotool.
"""

import time
import unittest

import harness as h
from velto_geometry import ROWS

from velto_run import (ABNORMAL, BLUE, GREEN, MAIN, NO_HANDLE, OVERLAY, SUB, TITLE, Run,
                       VeltoTestCase, distance, start_module_desktop, stop_module_desktop, triples)

WS_EX_TOPMOST, WS_EX_LAYERED = 0x8, 0x80000
ESCAPE, ENTER = 27, 13


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


# ---------------------------------------------------------------- start-up and attachment

class StartTest(VeltoTestCase):
    def test_launch_places_the_overlay_then_moves_inner_and_main_and_sends_escape(self):
        run = Run(self, {"Window left": 40, "Window top": 30, "Window width": 700,
                         "Window height": 420})
        # Folded at the configured corner + 2 during the pause, before any window has moved.
        placed = (42, 32, 42 + 34, 32 + 34)
        h.wait_for(lambda: run.rect() == placed and len(run.log.records("rect", "sub")) == 1, 5,
                   interval=0.03, message=f"overlay not placed before the moves: {run.log.text()}")
        run.attached()

        start = run.log.last("start")
        self.assertEqual(start["cwd"], h.winpath(run.dir), "started in Path")
        moved = [r for r in run.log.records() if r.kind == "rect"][2:]  # after the two creations
        self.assertEqual([(r.fields[0], r.fields[1:]) for r in moved],
                         [("sub", ["40", "30", "740", "450"]),
                          ("main", ["40", "30", "740", "450"])],
                         "inner window first, then main, both to the configured rectangle")
        keys = run.log.records("msg")
        self.assertEqual(run.messages(), triples([ESCAPE]))
        self.assertGreaterEqual(keys[0].t, moved[-1].t, "Escape after the moves")
        self.assertIsNotNone(run.log.last("welcome", "dismissed"))
        fronts = [r.fields[0] for r in run.log.records("foreground") if r.t >= keys[-1].t]
        self.assertEqual(fronts[-2:], ["main", "sub"], "main window to the front, then the inner")

        self.assertEqual(run.rect(), placed)
        self.assertEqual(run.client(), (32, 32))
        st = self.desktop.style(OVERLAY)
        exstyle = int(st["exstyle"], 16)
        self.assertTrue(exstyle & WS_EX_LAYERED, st)
        self.assertTrue(exstyle & WS_EX_TOPMOST, st)
        self.assertEqual((st["visible"], st["title"]), ("1", TITLE))
        self.assertEqual(self.wctl("fg")[1].split()[1], f"class={SUB}")

    def test_settings_file_is_read_through_the_profile_rules(self):
        # What Windows' reader allows and our reading rules add: a byte-order mark, case and
        # blanks in names, quotes, 0x and $ numbers, a number too big for 32 bits (default),
        # and a second GARMIN section, which is never looked at.
        text = ("\ufeff[ garmin ]\r\n"
                "  PATH =  \"{Path}\"  \r\n"
                "command\t= '{Command}'\r\n"
                "Window TOP = 0x10\r\n"
                "window left=$8\r\n"
                "Window width =600\r\n"
                "Window height=4294967746\r\n"
                "Remove welcome screen = $0\r\n"
                "[GARMIN]\r\nWindow width=100\r\n")
        run = Run(self, ini_text=text).attached(escape=False)
        self.assertEqual(run.log.last("start")["cwd"], h.winpath(run.dir))
        self.assertEqual(run.log.last("rect", "main").fields[1:], ["8", "16", "608", "466"])
        self.assertEqual(run.log.last("rect", "sub").fields[1:], ["8", "16", "608", "466"])
        run.wait_overlay(rect=(10, 18, 44, 52))
        self.assertEqual(run.messages(), [], "welcome option off: no Escape")

    def test_negative_search_update_shows_range_check_error_and_tracking_still_runs(self):
        run = Run(self, {"Window search update": -1})
        self.assertEqual(self.wctl("box", TITLE), (0, "text=Range check error"))
        # The box is modal; start-up goes on under it.
        run.attached(ball=False)
        self.assertEqual(self.wctl("box", TITLE, "--ok"), (0, "text=Range check error"))
        run.command("move 50 60 700 400")
        run.wait_overlay(rect=(52, 62, 86, 96))
        run.wait_ball()

    def test_giving_up_inside_the_box_of_a_bad_value_ends_at_once(self):
        run = Run(self, {"Window search update": -1}, standin_ini={"windows": "none"})
        self.assertEqual(self.wctl("box", TITLE), (0, "text=Range check error"))
        ended = self.desktop.wctl_start("proc-exit", run.pid, 15000)
        # The start-up runs inside that box and gives up above it.
        h.wait_for(lambda: self.wctl("box", TITLE) == (0, f"text={NO_HANDLE}"), 10,
                   message="no second box")
        self.assertEqual(self.wctl("wait-window", OVERLAY, 0, "visible")[0], 1, "overlay shown")
        self.assertEqual(self.wctl("box", TITLE, "--ok"), (0, f"text={NO_HANDLE}"))
        # The box of the bad value is never confirmed: it goes with the program.
        self.assertExitsWith(run, 0, 10)
        self.assertEqual(ended.result(15), (0, "exit=1"), "the launched program terminated")
        self.assertEqual(self.wctl("find", "#32770", TITLE)[0], 1)

    def start_over_a_running_standin(self, folder, **ini):
        """A stand-in started first, in a folder of its own; then velto, which would launch a
        second stand-in in its own folder, until its start-up has sent the Escape to the one
        found running."""
        nav = self.desktop.work_dir(f"{__name__}-{folder}")
        h.write_standin_ini(nav, delay_ms=0, **ini)
        standin = self.desktop.run(h.find_exe("standin.exe"), nav)
        self.extra.append(standin)
        nav_log = h.StandinLog(nav / "standin.log")
        nav_log.wait("window", "sub")
        run = Run(self)
        nav_log.wait("msg", "sub", "keyup", timeout=10)
        return nav, standin, nav_log, run

    def test_a_navigation_program_already_running_is_not_launched_and_its_end_closes_us(self):
        nav, standin, nav_log, run = self.start_over_a_running_standin("nav")
        self.assertEqual([r.fields[1] for r in nav_log.records("msg")],
                         ["keydown", "char", "keyup"])
        self.assertEqual(nav_log.last("rect", "main").fields[1:], ["0", "0", "800", "450"])
        self.assertEqual(run.log.records(), [], "nothing launched")

        h.standin_command(nav, "exit 0", wait=False)
        self.assertEqual(standin.wait(5), 0)
        self.assertExitsWith(run, 0, 3)
        self.assertEqual(self.wctl("find", OVERLAY)[0], 1)

    def test_closing_waits_for_the_end_of_a_navigation_program_found_running(self):
        _, standin, nav_log, run = self.start_over_a_running_standin("nav", quit_delay_ms=600)
        boxes = self.desktop.wctl_start("nobox", TITLE, 2500)
        self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
        self.assertExitsWith(run, 0, 5)
        # velto's own end comes after the navigation program's, which took 600 ms to quit.
        self.assertIsNotNone(nav_log.last("exit"), nav_log.text())
        self.assertEqual(standin.wait(5), 0, "ended by itself, not terminated")
        self.assertEqual(boxes.result(), (0, "none"))

    def test_a_navigation_program_found_running_that_ignores_the_quit_is_left_running(self):
        _, standin, nav_log, run = self.start_over_a_running_standin("nav-ignoring", quit="ignore")
        self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
        self.assertExitsWith(run, 0, 15)
        self.assertIsNotNone(nav_log.last("quit", "received"))
        self.assertIsNone(standin.poll(), "the user's program is left running")
        self.assertEqual(nav_log.records("exit"), [])


# ---------------------------------------------------------------- typing

class TypingTest(VeltoTestCase):
    # Each case leaves Shift and Caps off, so the cases share one run. Corners are 2 or 3
    # pixels inside the key: the neighbour begins right behind its edge.
    CASES = [  # name, taps (key, where, inset), codes sent
        ("letter in the middle", [("Q", "centre", 0)], [113]),
        ("letter near each corner",
         [("Q", "tl", 2), ("Q", "tr", 3), ("Q", "bl", 3), ("Q", "br", 2)], [113] * 4),
        ("left shift then a letter", [("Shift L", "tl", 2), ("Q", "centre", 0)], [0, 81]),
        ("right shift near its corner, a letter, and shift is gone",
         [("Shift R", "br", 3), ("Q", "br", 2), ("Q", "tl", 2)], [0, 81, 113]),
        ("caps shifts digits too and stays until pressed again",
         [("Caps", "tr", 2), ("1", "centre", 0), ("W", "bl", 2), ("Caps", "bl", 3), ("W", "tr", 3)],
         [0, 33, 87, 0, 119]),
        ("shift under caps gives the plain captions back",
         [("Caps", "centre", 0), ("Shift L", "br", 2), ("A", "centre", 0), ("Caps", "centre", 0)],
         [0, 0, 97, 0]),
        ("backspace and space", [("Backspace", "bl", 2), ("Space", "tr", 2)], [8, 32]),
        ("the ends of the rows", [("`", "tl", 2), ("=", "tr", 2), ("\\", "br", 2), ("'", "br", 3),
                                  ("/", "tr", 2), ("Z", "bl", 2), ("A", "tl", 3)],
         [96, 61, 92, 39, 47, 122, 97]),
    ]

    def test_taps_on_key_faces_and_near_corners_send_the_keys(self):
        run = Run(self).attached()
        run.wait_overlay(rect=(2, 2, 36, 36), client=(32, 32))
        g = run.unfold()
        for name, taps, codes in self.CASES:
            with self.subTest(name):
                before = len(run.messages())
                for key, where, inset in taps:
                    run.tap(g, key, where, inset)
                self.assertEqual(run.messages(before), triples(codes))
        self.assertEqual(run.client(), g.client_size, "typing leaves the overlay unfolded")

    def test_enter_folds_the_overlay_before_it_sends_13(self):
        # The stand-in blocks in its second key-down (the first is the start-up Escape): the one
        # of Enter. Whatever the overlay looks like meanwhile is what it did before sending.
        run = Run(self, standin_ini={"hang_on_key": 2, "hang_ms": 1500}).attached()
        g = run.unfold()
        k = g.key("Enter")
        self.desktop.click(*k.corner("tr", 2))
        run.log.wait("hang", "begin")
        self.assertEqual(run.messages()[3:], [("keydown", ENTER, 0)])
        self.assertEqual(run.client(), (32, 32))
        self.assertEqual(run.rect(), (2, 2, 36, 36), "folded at the main window's corner + 2")
        h.wait_for(lambda: len(run.messages()) >= 6, 5)
        self.assertEqual(run.messages()[3:], triples([ENTER]))
        # The keyboard was hidden, not only shrunk: the next tap on the ball unfolds.
        run.click_and_settle(g.ball_centre())
        run.wait_overlay(client=g.client_size)


class TapStressTest(VeltoTestCase):
    """Hundreds of real taps spread over every key the overlay shows, Shift and Caps in their
    combinations, Enter (which folds) included, with the foreground taken away between taps by
    the navigation program itself and by another program, so that the tracking corrects it
    again and again. Every tap must send its key exactly once and none may reach the navigation
    windows."""

    ROUNDS = 4
    TAKE_EVERY = 7  # taps between two thefts of the foreground
    TAPS = ROUNDS * (len("".join(ROWS.values())) + 10)
    TIME_LIMIT = 60 + 2 * TAPS  # two seconds a tap: many times what the slowest machine takes

    @staticmethod
    def sequence():
        """(key, where, code) for one round: every character key plain, then the special keys
        and the modifiers with the letter they change."""
        corners = ["centre", "tl", "tr", "bl", "br"]
        taps = []
        for i, name in enumerate("".join(ROWS.values())):
            taps.append((name, corners[i % len(corners)], ord(name.lower())))
        taps += [("Space", "bl", 32), ("Backspace", "tr", 8),
                 ("Shift L", "centre", 0), ("A", "centre", ord("A")),
                 ("Shift R", "br", 0), ("Z", "tl", ord("Z")),
                 ("Caps", "tr", 0), ("Q", "br", ord("Q")), ("Caps", "bl", 0),
                 ("Enter", "centre", ENTER)]
        return taps

    def take_foreground(self, run, n):
        """Someone else takes the foreground; waits until the tracking has given it back."""
        focused = run.focus_count()
        if n % 2:
            run.command("foreground main")
        else:
            self.assertEqual(self.wctl("setfg", MAIN), (0, "ok=1"))
        h.wait_for(lambda: run.focus_count() > focused, 5,
                   message=f"the foreground never came back:\n{run.log.text()}")

    def test_every_tap_sends_its_key_exactly_once(self):
        run = Run(self).attached()
        g = run.unfold()
        expected, taken = [], 0
        for round_no in range(self.ROUNDS):
            for i, (key, where, code) in enumerate(self.sequence()):
                if (len(expected) + 1) % self.TAKE_EVERY == 0:
                    taken += 1
                    self.take_foreground(run, taken)
                run.tap(g, key, where, 3)
                expected.append(code)
                if key == "Enter":  # folded: open again for the next round
                    g = run.unfold()
        self.assertEqual(run.log.records("click"), [], "taps that reached the navigation windows")
        got = [code for kind, code, _ in run.messages(3) if kind == "keydown"]
        self.assertEqual(len(got), len(expected))
        self.assertEqual(run.messages(3), triples(expected))
        print(f"\n  {len(expected)} taps, the foreground taken {taken} times", flush=True)


# ---------------------------------------------------------------- the screen

class ScreenTest(VeltoTestCase):
    def test_ball_keys_and_background_on_the_screen(self):
        run = Run(self).attached()
        g = run.unfold()
        over_green = self.desktop.grab(run.dir / "green.png")

        with self.subTest("the background lets the navigation window through"):
            for cx, cy in ((10, 60), (400, 60), (790, 440), (40, 5), (5, 120)):
                self.assertEqual(over_green.pixel(*g.point(cx, cy)), GREEN, (cx, cy))

        with self.subTest("key faces are see-through, key edges are drawn"):
            for k in g.visible_keys():
                mid_x, mid_y = k.centre()
                face = over_green.pixel(k.left + 5, k.top + 5)
                self.assertLessEqual(distance(face, GREEN), 4, f"face of {k.name}: {face}")
                edges = ((k.left, mid_y), (k.right - 1, mid_y),
                         (mid_x, k.top), (mid_x, k.bottom - 1))
                for x, y in edges:
                    self.assertGreater(distance(over_green.pixel(x, y), GREEN), 40,
                                       f"edge of {k.name} at {(x, y)}")

        with self.subTest("nothing is drawn where no key is"):
            tab = g.key("Tab")
            kx, ky = g.keyboard
            kw, kh = g.keyboard_size
            bare = [tab.centre(), (tab.left, tab.top + 10), (tab.left + 10, tab.top),
                    (kx + kw - 5, ky + 10),   # the columns right of the widest row
                    (kx + 10, ky + kh + 3),   # below the space row
                    (kx - 2, ky + 10)]        # left of the keyboard
            for x, y in bare:
                self.assertEqual(over_green.pixel(x, y), GREEN, (x, y))

        # The same ball over the blue main window: moving the inner window away uncovers it.
        run.command("movesub 0 300 800 150")
        h.wait_for(lambda: self.desktop.grab(run.dir / "blue.png").pixel(*g.point(10, 60)) == BLUE,
                   3, interval=0.05)
        over_blue = self.desktop.grab(run.dir / "blue.png")
        with self.subTest("the ball is blended at 200 of 255"):
            ball = []
            for cy in range(31):
                for cx in range(31):
                    p = g.point(cx, cy)
                    a, b = over_green.pixel(*p), over_blue.pixel(*p)
                    if a == GREEN and b == BLUE:
                        continue  # a see-through corner of the picture
                    ball.append((cx, cy, a, b))
            self.assertGreater(len(ball), 450, "the ball is a disc of about 30 pixels across")
            for cx, cy, a, b in ball:
                # out = 200/255 * ball + 55/255 * under: changing the under colour from green to
                # blue moves exactly 55 from green to blue and leaves red alone.
                self.assertLessEqual(abs(a[0] - b[0]), 2, (cx, cy, a, b))
                self.assertLessEqual(abs((a[1] - b[1]) - 55), 2, (cx, cy, a, b))
                self.assertLessEqual(abs((b[2] - a[2]) - 55), 2, (cx, cy, a, b))
                self.assertLessEqual(a[0], 201, (cx, cy, a))
            reddest = max(ball, key=lambda e: e[2][0] - e[2][1])
            self.assertGreater(reddest[2][0] - reddest[2][1], 80, f"the ball is red: {reddest}")
            for cx in range(31, 40):  # nothing of the ball right of its 31 columns
                self.assertEqual(over_green.pixel(*g.point(cx, 15)), GREEN)

    def test_after_taps_shift_and_caps_the_keyboard_looks_as_a_whole_repaint_draws_it(self):
        # Each tap repaints only the keys it changes; folding and unfolding again repaints the
        # whole window. Both pictures must be the same, pixel for pixel.
        run = Run(self, {"Window search update": 0}).attached(tracking=False)
        g = run.unfold()
        for key in ("Q", "W", "Shift L", "A", "Caps", "S", "1", "Shift R", "D", "Caps", "Caps", "Backspace",
                    "Shift L"):
            run.tap(g, key)
        left, top, right, bottom = run.rect()

        def settled(name):
            """The overlay's pixels once two screenshots in a row agree: the last repaint is on
            the screen."""
            shots = []

            def same():
                img = self.desktop.grab(run.dir / f"{name}-{len(shots)}.png")
                shots.append([img.pixel(x, y) for y in range(top, bottom) for x in range(left, right)])
                return len(shots) > 1 and shots[-1] == shots[-2]
            h.wait_for(same, 10, interval=0.1, message=f"the overlay never stopped changing ({name})")
            return shots[-1]

        partial = settled("partial")
        self.desktop.click(*g.ball_centre())
        run.wait_overlay(client=(32, 32))
        run.unfold()
        self.assertEqual(run.rect(), (left, top, right, bottom))
        whole = settled("whole")
        width = right - left
        differ = [((i % width) + left, (i // width) + top, a, b)
                  for i, (a, b) in enumerate(zip(partial, whole)) if a != b]
        self.assertEqual(differ[:10], [], f"{len(differ)} pixels differ (x, y, after taps, whole repaint)")

    def test_taps_on_bare_places_reach_the_navigation_window(self):
        # Tracking off, so that nothing but the tap moves the foreground; the unfolded size then
        # comes from the configured rectangle.
        run = Run(self, {"Window search update": 0}).attached(tracking=False)
        g = run.unfold()
        tab = g.key("Tab")
        kx, ky = g.keyboard
        places = [
            ("margin", g.point(10, 60)),
            ("the ball's see-through corner", g.point(1, 1)),
            ("the hidden Tab key", tab.centre()),
            ("right of the rows", (kx + g.keyboard_size[0] - 4, ky + 25)),
            ("below the keyboard", g.point(400, 420)),
        ]
        for name, point in places:
            with self.subTest(name):
                self.assertEqual(self.wctl("setfg", OVERLAY), (0, "ok=1"))
                h.wait_for(lambda: f"class={OVERLAY}" in self.wctl("fg")[1], 3)
                before = len(run.log.records("activate", "sub", "1"))
                self.desktop.click(*point)
                run.log.wait("activate", "sub", "1", count=before + 1)
                self.assertIn(f"class={SUB}", self.wctl("fg")[1])
        self.assertEqual(run.messages(), triples([ESCAPE]), "no key from any of those taps")
        self.assertEqual(run.client(), g.client_size, "still unfolded")


# ---------------------------------------------------------------- tracking and the foreground

class TrackingTest(VeltoTestCase):
    def test_a_moved_main_window_takes_the_overlay_along_and_sets_the_keyboard_size(self):
        run = Run(self).attached()
        run.unfold()
        run.command("move 50 60 700 400")
        run.wait_overlay(rect=(52, 62, 86, 96), client=(32, 32))
        g = run.geometry(700, 400)
        # Shrunk by the tracking, the keyboard still counts as shown: this tap hides it (once
        # the foreground is back, the tap has been handled)...
        run.click_and_settle(g.ball_centre())
        self.assertEqual(run.client(), (32, 32))
        # ...and this one unfolds over the new size, keys laid out for 650 by 200.
        g = run.unfold(700, 400)
        self.assertEqual(g.client_size, (695, 395))
        before = len(run.messages())
        run.tap(g, "Q", "centre")
        run.tap(g, "P", "br", 2)
        run.tap(g, "Space", "tl", 2)
        self.assertEqual(run.messages(before), triples([113, 112, 32]))

    def test_the_overlay_stays_above_a_navigation_window_shown_again(self):
        run = Run(self).attached()
        run.command("hide sub", "show sub")
        run.log.wait("cmd", "show", "sub")
        run.wait_ball()
        g = run.unfold()
        run.tap(g, "Q")
        self.assertEqual(run.messages(3), triples([113]))

    def test_the_foreground_goes_back_to_the_inner_window(self):
        run = Run(self).attached()
        g = run.geometry()
        # The stand-in logs at once when one of its windows takes the focus; the overlay in
        # front it sees only through its 20 ms poll, which a correction coming sooner leaves
        # unseen. So when the overlay takes the foreground, the evidence is the correction that
        # follows, which runs only when the inner window is not in front.
        cases = [  # name, what takes the foreground
            ("a tap on the overlay", lambda: run.click_and_settle(g.ball_centre(), False)),
            ("the main window", lambda: run.command("foreground main")),
            # Minimised behind the inner window, which stays in front, the main window stays
            # minimised; once something else is in front the correction restores it.
            ("the main window minimised, the overlay in front", lambda: (
                run.command("minimize"), self.wctl("setfg", OVERLAY))),
        ]
        for name, take in cases:
            with self.subTest(name):
                seen = len(run.log.records("foreground"))
                focused = len(run.log.records("focus"))
                take()
                # The main window takes the focus, then the inner one: the correction's order.
                h.wait_for(lambda: [r.fields[0] for r in run.log.records("focus")[focused:]][-2:]
                           == ["main", "sub"], 5,
                           message=f"the foreground did not come back:\n{run.log.text()}")
                fronts = [r.fields[0] for r in run.log.records("foreground")[seen:]]
                self.assertEqual(fronts[-2:], ["main", "sub"], "main window first, then the inner")
                self.assertIn(f"class={SUB}", self.wctl("fg")[1])
                for cls in (MAIN, SUB):
                    st = self.desktop.style(cls)
                    self.assertEqual((st["iconic"], st["visible"]), ("0", "1"), cls)
                self.assertEqual(self.desktop.rect(MAIN), (0, 0, 800, 450))
                h.wait_for(lambda: run.rect()[:2] == (2, 2), 3, message="overlay left its corner")


# ---------------------------------------------------------------- the end

class EndTest(VeltoTestCase):
    def test_the_navigation_program_ending_closes_the_overlay(self):
        run = Run(self).attached()
        boxes = self.desktop.wctl_start("nobox", TITLE, 1500)
        run.command("exit 0")
        self.assertExitsWith(run, 0, 3)
        self.assertEqual(self.wctl("find", OVERLAY)[0], 1)
        self.assertEqual(boxes.result(), (0, "none"))

    def test_closing_the_overlay_asks_the_navigation_program_to_quit(self):
        run = Run(self).attached()
        boxes = self.desktop.wctl_start("nobox", TITLE, 1500)
        self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
        run.log.wait("quit", "received")
        self.assertEqual(run.log.wait("exit").fields, ["0"])
        self.assertExitsWith(run, 0, 3)
        self.assertEqual(run.log.records("close"), [], "asked by WM_QUIT, not by closing a window")
        self.assertEqual(boxes.result(), (0, "none"))

    def test_a_navigation_program_ignoring_the_quit_is_terminated(self):
        run = Run(self, standin_ini={"quit": "ignore"}).attached()
        ended = self.desktop.wctl_start("proc-exit", run.pid, 10000)
        box = self.desktop.wctl_start("nobox", TITLE, 3000)
        closed = time.monotonic()
        self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
        self.assertEqual(ended.result(15), (0, "exit=1"))
        self.assertGreater(time.monotonic() - closed, 0.9, "1000 passes of at least 1 ms first")
        self.assertIsNotNone(run.log.last("quit", "received"))
        self.assertEqual(run.log.records("exit"), [], "terminated, not ended by itself")
        self.assertExitsWith(run, 0, 5)
        # The overlay's message loop had taken its quit, so the box closes by itself at once;
        # if the probe catches it while its text can still be read, it must be this one.
        rc, line = box.result()
        if rc == 1 and line.isascii() and line.isprintable() and len(line) > len("text="):
            self.assertEqual(line, f"text={ABNORMAL}")

    FAILURES = [  # name, stand-in settings, the quit ends it, "Abnormal termination!" waits for OK
        # The quit goes to the overlay's own queue when there is no main window: the box flashes.
        ("no windows at all", {"windows": "none"}, False, False),
        ("only the main window, which ignores the quit", {"windows": "main", "quit": "ignore"},
         False, True),
        ("only the main window, which quits", {"windows": "main"}, True, None),
    ]

    def test_windows_that_never_both_appear(self):
        for name, ini, quits, box_waits in self.FAILURES:
            with self.subTest(name), self.one_run(standin_ini=ini) as run:
                pid = run.pid
                ended = self.desktop.wctl_start("proc-exit", pid, 10000)
                self.assertEqual(self.wctl("box", TITLE), (0, f"text={NO_HANDLE}"))
                self.assertGreater(time.monotonic() - run.started, 1.0, "1000 sleeps of 1 ms first")
                self.assertEqual(self.wctl("box", TITLE, "--ok"), (0, f"text={NO_HANDLE}"))
                if quits:
                    self.assertEqual(ended.result(5), (0, "exit=0"))
                    self.assertEqual(self.wctl("nobox", TITLE, 800), (0, "none"))
                else:
                    self.assertEqual(ended.result(15), (0, "exit=1"), "terminated at pass 1000")
                    if box_waits:
                        self.assertEqual(self.wctl("box", TITLE, "--ok"), (0, f"text={ABNORMAL}"))
                self.assertExitsWith(run, 0, 5)

    def test_a_failed_launch_ends_without_the_long_wait(self):
        run = Run(self, command="no-such-navigation.exe")
        # The shell's own error, in our process, blocks the launch until confirmed.
        self.assertEqual(self.wctl("box", "Error", "--ok"), (0, "text=File not found."))
        self.assertEqual(self.wctl("box", TITLE), (0, f"text={NO_HANDLE}"))
        self.assertEqual(self.wctl("box", TITLE, "--ok"), (0, f"text={NO_HANDLE}"))
        confirmed = time.monotonic()
        self.assertExitsWith(run, 0, 5)
        # Nothing was launched, so no end can be reported: a wait of 1000 passes would take a
        # second or more.
        self.assertLess(time.monotonic() - confirmed, 0.8)
        self.assertEqual(run.log.records(), [])


# ---------------------------------------------------------------- the 32-bit build

class Build32Test(VeltoTestCase):
    def test_32_bit_velto_attaches_and_types(self):
        try:
            velto32 = h.find_exe("velto.exe", h.MACHINE_X86)
        except FileNotFoundError:
            self.skipTest("no 32-bit velto.exe built")
        standins = [("64-bit stand-in", h.find_exe("standin.exe"))]
        try:
            standins.insert(0, ("32-bit stand-in", h.find_exe("standin.exe", h.MACHINE_X86)))
        except FileNotFoundError:
            pass
        for name, standin in standins:
            with self.subTest(name), self.one_run(exe=velto32, standin=standin) as run:
                run.attached()
                self.assertEqual(run.messages(), triples([ESCAPE]))
                run.wait_overlay(rect=(2, 2, 36, 36), client=(32, 32))
                g = run.unfold()
                run.tap(g, "Q", "tl", 2)
                self.assertEqual(run.messages(3), triples([113]))
                self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
                self.assertExitsWith(run, 0, 5)


if __name__ == "__main__":
    unittest.main()
