"""The stand-in navigation application and wctl under Wine: the ground later
end-to-end tests stand on. One Wine desktop for the whole module."""

import unittest
from pathlib import Path

import harness as h

MAIN = "QUE_SUBAPP_WND_CLASS"
SUB = "CDP_FIELD_WND"
WS_POPUP = 0x80000000
WS_CAPTION = 0x00C00000
GREEN, BLUE, WHITE = (0, 255, 0), (0, 0, 255), (255, 255, 255)


DESKTOP = None


def setUpModule():
    global DESKTOP
    h.watchdog(600)  # as start_module_desktop's: the first start makes the Wine prefix
    h.find_exe("wctl.exe")
    DESKTOP = h.WineDesktop()
    DESKTOP.start()
    DESKTOP.clear_work(__name__)


def tearDownModule():
    if DESKTOP:
        DESKTOP.stop()
    h.watchdog(0)


class Standin:
    """One running stand-in: its process, folder and log."""

    def __init__(self, proc, folder, classes):
        self.proc = proc
        self.dir = folder
        self.log = h.StandinLog(folder / "standin.log")
        self.classes = classes

    def command(self, *lines):
        h.standin_command(self.dir, *lines)

    def sync(self):
        """Returns once every earlier command has run: a no-op command is logged after them."""
        count = len(self.log.records("cmd", "hang", "0"))
        self.command("hang 0")
        self.log.wait("cmd", "hang", "0", count=count + 1)

    def windows(self):
        return {r.fields[0]: int(r["hwnd"], 16) for r in self.log.records("window")}


class StandinTestCase(unittest.TestCase):
    def setUp(self):
        self.desktop = DESKTOP
        self.exe = h.find_exe("standin.exe")
        self.running = []

    def tearDown(self):
        for s in self.running:
            self.stop(s)

    def start(self, args=(), exe=None, ready=True, **ini):
        """Starts a stand-in with STANDIN.INI keys ini and command-line args; with ready,
        waits until its configured windows have been announced."""
        folder = self.desktop.work_dir(f"{__name__}-{self._testMethodName}")
        if ini:
            h.write_standin_ini(folder, **ini)
        settings = dict(ini)
        settings.update(a.split("=", 1) for a in args)
        classes = (settings.get("main_class", MAIN), settings.get("sub_class", SUB))
        s = Standin(self.desktop.run(exe or self.exe, folder, args), folder, classes)
        self.running.append(s)
        s.log.wait("start")
        which = settings.get("windows", "both")
        if ready and which != "none":
            s.log.wait("window", "sub" if which in ("both", "sub") else "main")
        return s

    def stop(self, s):
        """Ends a stand-in and waits until its windows are gone, so that the next
        FindWindow cannot meet them."""
        s.proc.kill()
        for cls in s.classes:
            self.assertEqual(self.desktop.wctl("wait-gone", cls, 3000)[0], 0, cls)

    def wctl(self, *args):
        return self.desktop.wctl(*args)


class WindowsTest(StandinTestCase):
    def test_windows_appear_after_the_delay_at_the_rect(self):
        s = self.start(delay_ms=400, rect="30,20,300,200")
        main, sub = s.log.last("window", "main"), s.log.last("window", "sub")
        self.assertGreaterEqual(main.t, 400 - 30)  # Wine's timers may fire a little early
        self.assertLess(main.t, sub.t + 1, "the inner window comes second, so it lies on top")
        self.assertEqual((main["class"], sub["class"]), (MAIN, SUB))
        for role, cls, title in (("main", MAIN, "Garmin Mobile PC"), ("sub", SUB, "Map")):
            with self.subTest(role):
                self.assertEqual(s.log.last("rect", role).fields[1:], ["30", "20", "330", "220"])
                self.assertEqual(self.desktop.find(cls), s.windows()[role])
                self.assertEqual(self.desktop.rect(cls), (30, 20, 330, 220))
                self.assertEqual(self.wctl("client", cls), (0, "300 200"))
                st = self.desktop.style(cls)
                self.assertEqual((st["visible"], st["iconic"], st["title"]), ("1", "0", title))
                style = int(st["style"], 16)
                self.assertTrue(style & WS_POPUP and not style & WS_CAPTION, st)

    def test_windows_key_selects_which_windows_exist(self):
        for mode, expected in (("main", {"main"}), ("sub", {"sub"}), ("none", set())):
            with self.subTest(windows=mode):
                s = self.start(delay_ms=0, windows=mode)
                s.sync()  # with no delay the windows come before the first command
                self.assertEqual(set(s.windows()), expected)
                for role, cls in (("main", MAIN), ("sub", SUB)):
                    self.assertEqual(self.wctl("find", cls)[0], 0 if role in expected else 1, cls)
                self.stop(s)
                self.running.remove(s)

    def test_command_line_overrides_the_ini_file(self):
        self.start(args=("rect=5,6,200,100", "delay_ms=0"), rect="40,40,300,300",
                       main_class="NAV_MAIN_T", sub_title="Karte", delay_ms=2000)
        self.assertEqual(self.desktop.rect("NAV_MAIN_T"), (5, 6, 205, 106))
        self.assertEqual(self.desktop.style(SUB)["title"], "Karte")
        self.assertEqual(self.wctl("find", MAIN)[0], 1, "the INI class replaces the default")

    def test_find_by_title_and_handle(self):
        s = self.start(delay_ms=0)
        sub = s.windows()["sub"]
        self.assertEqual(self.wctl("find", "-", "Map"), (0, f"hwnd={sub:#x}"))
        self.assertEqual(self.wctl("find", SUB, "Elsewhere"), (1, "not found"))
        self.assertEqual(self.wctl("rect", f"{sub:#x}"), self.wctl("rect", SUB))
        self.assertEqual(self.wctl("rect", "0x7fff0001"), (1, "not found"), "a stale handle")

    def test_wctl_run_starts_a_program_in_a_folder_with_arguments(self):
        folder = self.desktop.work_dir(f"{__name__}-{self._testMethodName}")
        rc, line = self.wctl("run", h.winpath(folder), h.winpath(self.exe), "delay_ms=0",
                             'main_title=Two "quoted" words', "rect=1,2,3,4")
        self.assertEqual(rc, 0, line)
        log = h.StandinLog(folder / "standin.log")
        self.assertEqual(log.wait("start")["pid"], line.split("=", 1)[1])
        self.assertEqual(log.last("start")["cwd"], h.winpath(folder))
        log.wait("window", "sub")
        self.assertEqual(self.desktop.style(MAIN)["title"], 'Two "quoted" words')
        h.standin_command(folder, "exit 0")
        self.assertEqual(self.wctl("wait-gone", MAIN, 3000)[0], 0)


ADDR_NO_RANDOMIZE = 0x0040000
SHARED_USER_DATA = 0x7FFE0000  # where every Wine process maps it; its heap must stay clear


def linux_pids(prefix, name):
    """The Linux processes of our Wine prefix whose command line names name."""
    found = set()
    for entry in Path("/proc").iterdir():
        try:
            if (name.lower() in (entry / "cmdline").read_bytes().lower()
                    and f"WINEPREFIX={prefix}".encode() in (entry / "environ").read_bytes()):
                found.add(int(entry.name))
        except (OSError, ValueError):
            pass
    return found


def heap_start(pid):
    for line in Path(f"/proc/{pid}/maps").read_text().splitlines():
        if line.endswith("[heap]"):
            return int(line.split("-", 1)[0], 16)
    return None


class AddressSpaceTest(StandinTestCase):
    def test_programs_start_without_address_randomization_and_so_do_their_children(self):
        # With a randomly placed heap, now and then a process covers the shared user data's
        # address and Wine ends it with exit code 1 before it runs.
        s = self.start(delay_ms=0)
        folder = self.desktop.work_dir(f"{__name__}-{self._testMethodName}-child")
        rc, line = self.wctl("run", h.winpath(folder), h.winpath(self.exe), "delay_ms=0",
                             "main_class=CHILD_MAIN", "sub_class=CHILD_SUB", "windows=main")
        self.assertEqual(rc, 0, line)
        h.StandinLog(folder / "standin.log").wait("window", "main")
        pids = linux_pids(self.desktop.state["WINEPREFIX"], b"standin.exe")
        self.assertIn(s.proc.pid, pids)
        self.assertGreaterEqual(len(pids), 2, "the stand-in and the one wctl started")
        for pid in pids:
            with self.subTest(pid=pid, started_by="harness" if pid == s.proc.pid else "wctl"):
                personality = int(Path(f"/proc/{pid}/personality").read_text(), 16)
                self.assertTrue(personality & ADDR_NO_RANDOMIZE, hex(personality))
                start = heap_start(pid)
                self.assertIsNotNone(start)
                self.assertLess(start, SHARED_USER_DATA - (16 << 20), hex(start))
        h.standin_command(folder, "exit 0")
        self.assertEqual(self.wctl("wait-gone", "CHILD_MAIN", 3000)[0], 0)

class MessagesTest(StandinTestCase):
    def test_sent_key_messages_are_logged_in_order_with_their_parameters(self):
        s = self.start(delay_ms=0)
        cases = [  # target, message, wParam, lParam, expected log fields
            (SUB, "WM_KEYDOWN", "65", "0", ["sub", "keydown", "wparam=65", "lparam=0"]),
            (SUB, "WM_CHAR", "97", "0x1e0001", ["sub", "char", "wparam=97", "lparam=1966081"]),
            (SUB, "0x101", "65", "-1", ["sub", "keyup", "wparam=65", "lparam=-1"]),
            (MAIN, "WM_KEYDOWN", "0x0D", "010", ["main", "keydown", "wparam=13", "lparam=10"]),
            (SUB, "WM_SYSKEYDOWN", "18", "0", ["sub", "syskeydown", "wparam=18", "lparam=0"]),
            (SUB, "0x105", "18", "0", ["sub", "syskeyup", "wparam=18", "lparam=0"]),
            (SUB, "0x106", "102", "0", ["sub", "syschar", "wparam=102", "lparam=0"]),
        ]
        for target, msg, wp, lp, _ in cases:
            self.assertEqual(self.wctl("send", target, msg, wp, lp), (0, "result=0"), msg)
        self.assertEqual([r.fields for r in s.log.records("msg")], [c[4] for c in cases])

    def test_a_posted_keydown_arrives_once_without_a_char(self):
        s = self.start(delay_ms=0)
        self.assertEqual(self.wctl("post", SUB, "WM_KEYDOWN", "65", "0"), (0, "ok"))
        s.log.wait("msg", "sub", "keydown")
        s.sync()
        self.assertEqual([r.fields[1] for r in s.log.records("msg")], ["keydown"])

    def test_bad_numbers_are_usage_errors(self):
        for args in (("send", SUB, "WM_NOPE", "0", "0"), ("send", SUB, "256", "0x", "0"),
                     ("post", SUB, "256", "1"), ("wait-gone", SUB, "soon"), ("frobnicate",)):
            with self.subTest(args=args):
                self.assertEqual(self.wctl(*args)[0], 2)

    def test_escape_dismisses_the_welcome_screen_only_in_the_inner_window(self):
        s = self.start(delay_ms=0, rect="100,100,400,200")
        centre = (300, 200)
        self.assertEqual(self.wait_colour(s, centre, WHITE), WHITE)
        cases = [  # target, message, wParam, dismisses
            (MAIN, "WM_KEYDOWN", "27", False),
            (SUB, "WM_KEYUP", "27", False),
            (SUB, "WM_KEYDOWN", "28", False),
            (SUB, "WM_KEYDOWN", "27", True),
            (SUB, "WM_CHAR", "27", True),
        ]
        for target, msg, wp, dismisses in cases:
            with self.subTest(target=target, msg=msg, wparam=wp):
                before = len(s.log.records("welcome", "dismissed"))
                self.wctl("send", target, msg, wp, "0")  # synchronous: handled on return
                self.assertEqual(len(s.log.records("welcome", "dismissed")) - before, int(dismisses))
                if dismisses:
                    self.assertEqual(self.wait_colour(s, centre, GREEN), GREEN)
                    s.command("welcome")
                    self.assertEqual(self.wait_colour(s, centre, WHITE), WHITE)

    def wait_colour(self, s, point, colour, timeout=3):
        """The colour at point once it is colour (painting is asynchronous), or what it is."""
        shot = s.dir / "shot.png"
        seen = []

        def check():
            seen.append(self.desktop.grab(shot).pixel(*point))
            return seen[-1] == colour

        try:
            h.wait_for(check, timeout, interval=0.05)
        except h.WaitTimeout:
            pass
        return seen[-1]

    def test_an_edit_inner_window_acts_as_windows_edit_control_and_logs_its_text(self):
        """The evidence for the simulated desktop's edit control (sim/EditControl.h): what
        Windows' own edit control does with each key message sent to it, caret before "abc"."""
        s = self.start(delay_ms=0, inner="edit", edit_text="abc", welcome=0)
        self.assertEqual(s.log.last("text", "sub").fields[1:], ["value=abc", "caret=0"])
        steps = [  # message, wParam, text and caret after it
            ("WM_KEYDOWN", 0x58, "abc", 0),  # a letter's key-down: nothing
            ("WM_CHAR", ord("x"), "xabc", 1),
            ("WM_KEYDOWN", 0x2E, "xbc", 1),  # VK_DELETE: the character after the caret
            ("WM_KEYUP", 0x2E, "xbc", 1),
            ("WM_KEYDOWN", 0x27, "xbc", 2),  # VK_RIGHT
            ("WM_KEYDOWN", 0x25, "xbc", 1),  # VK_LEFT
            ("WM_KEYDOWN", 0x23, "xbc", 3),  # VK_END
            ("WM_KEYDOWN", 0x2E, "xbc", 3),  # VK_DELETE at the end: nothing
            ("WM_KEYDOWN", 0x24, "xbc", 0),  # VK_HOME
            ("WM_KEYDOWN", 0x25, "xbc", 0),  # VK_LEFT at the start: nothing
            ("WM_CHAR", 8, "xbc", 0),  # Backspace at the start: nothing
            ("WM_KEYDOWN", 0x27, "xbc", 1),
            ("WM_CHAR", 8, "bc", 0),  # Backspace: the character before the caret
            ("WM_CHAR", 13, "bc", 0),  # Enter, Escape, Tab: nothing in a single line
            ("WM_CHAR", 27, "bc", 0),
            ("WM_CHAR", 9, "bc", 0),
            ("WM_KEYDOWN", 0x08, "bc", 0),  # VK_BACK's key-down: nothing
        ]
        for msg, wp, text, caret in steps:
            with self.subTest(msg=msg, wp=wp):
                count = len(s.log.records("text", "sub"))
                self.assertEqual(self.wctl("send", SUB, msg, str(wp), "0")[0], 0)
                s.log.wait("text", "sub", count=count + 1)
                self.assertEqual(s.log.last("text", "sub").fields[1:], [f"value={text}", f"caret={caret}"])

    def test_hang_on_key_blocks_the_nth_keydown(self):
        s = self.start(delay_ms=0, hang_on_key=2, hang_ms=700)
        for code in (65, 66, 67):
            self.wctl("send", SUB, "WM_KEYDOWN", code, "0")
        kinds = [(r.kind, r.fields[:3]) for r in s.log.records() if r.kind in ("msg", "hang")]
        self.assertEqual(kinds, [("msg", ["sub", "keydown", "wparam=65"]),
                                 ("msg", ["sub", "keydown", "wparam=66"]),
                                 ("hang", ["begin", "700"]), ("hang", ["end"]),
                                 ("msg", ["sub", "keydown", "wparam=67"])])
        self.assertGreaterEqual(s.log.last("hang", "end").t - s.log.last("hang", "begin").t, 690)


class CommandsTest(StandinTestCase):
    def test_move_and_movesub_log_each_change_once(self):
        s = self.start(delay_ms=0, rect="100,60,640,400")
        s.command("move 10 20 300 200")
        self.assertEqual(s.log.wait("rect", "main", count=2).fields[1:], ["10", "20", "310", "220"])
        self.assertEqual(self.desktop.rect(MAIN), (10, 20, 310, 220))
        self.assertEqual(self.desktop.rect(SUB), (100, 60, 740, 460), "move is for the main window")
        s.command("move 10 20 300 200", "movesub 5 6 50 60")
        self.assertEqual(s.log.wait("rect", "sub", count=2).fields[1:], ["5", "6", "55", "66"])
        s.sync()
        self.assertEqual(len(s.log.records("rect", "main")), 2, "an unchanged rect is not logged")

    def test_minimize_and_restore(self):
        s = self.start(delay_ms=0, rect="50,50,200,100")
        s.command("minimize")
        # Wine without a window manager parks minimized windows in a 160x24 slot at the
        # screen's lower left, not at -32000.
        self.assertEqual(s.log.wait("rect", "main", count=2).fields[1:], ["0", "744", "160", "768"])
        self.assertEqual(self.desktop.style(MAIN)["iconic"], "1")
        s.command("restore")
        self.assertEqual(s.log.wait("rect", "main", count=3).fields[1:], ["50", "50", "250", "150"])
        self.assertEqual(self.desktop.style(MAIN)["iconic"], "0")

    def test_foreground_moves_with_wctl_and_commands(self):
        s = self.start(delay_ms=0)
        s.log.wait("foreground", "sub")  # the window created last is active
        self.assertEqual(self.wctl("setfg", MAIN), (0, "ok=1"))
        s.log.wait("foreground", "main")
        s.log.wait("activate", "main", "1", count=2)
        self.assertIn(f"class={MAIN}", self.wctl("fg")[1])
        s.command("foreground sub")
        s.log.wait("foreground", "sub", count=2)
        s.command("hide sub")
        self.assertEqual(h.wait_for(lambda: self.desktop.style(SUB)["visible"] == "0", 3), True)

    def test_destroy_and_create_keep_the_process(self):
        s = self.start(delay_ms=0)
        s.command("destroy main")
        s.log.wait("destroyed", "main")
        self.assertEqual(self.wctl("wait-gone", MAIN, 2000), (0, "gone"))
        self.assertEqual(self.wctl("find", SUB)[0], 0)
        self.assertIsNone(s.proc.poll())
        s.command("create main")
        s.log.wait("window", "main", count=2)
        self.assertEqual(self.wctl("wait-window", MAIN, 2000, "visible")[0], 0)

    def test_message_box_is_seen_and_confirmed_by_wctl(self):
        s = self.start(delay_ms=0)
        self.assertEqual(self.wctl("nobox", "standin", 100), (0, "none"))
        s.command("msgbox Range check error")
        self.assertEqual(self.wctl("nobox", "standin", 2000), (1, "text=Range check error"))
        self.assertEqual(self.wctl("box", "standin", "--ok"), (0, "text=Range check error"))
        self.assertEqual(s.log.wait("msgbox", "closed").fields[1], "1")  # IDOK
        self.assertEqual(self.wctl("box", "elsewhere")[0], 1)

    def test_exit_command_gives_the_exit_code_to_both_ends(self):
        s = self.start(delay_ms=0)
        pid = s.log.last("start")["pid"]
        self.assertEqual(self.wctl("proc-exit", pid, 0), (1, "running"))
        # Handed back once it holds the process, which keeps the exit code however soon it ends;
        # a pid that is gone is not found.
        waiter = self.desktop.wctl_start("proc-exit", pid, 5000)
        s.command("exit 7")
        self.assertEqual(s.proc.wait(5), 7)
        self.assertEqual(waiter.result(), (0, "exit=7"))
        self.assertEqual(s.log.last("exit").fields, ["7"])

    def test_unknown_command_is_logged_and_skipped(self):
        s = self.start(delay_ms=0)
        s.command("jump 3", "move 1 2 3")
        s.sync()
        self.assertEqual(len(s.log.records("error", "unknown", "command")), 2)
        self.assertIsNone(s.proc.poll())


class QuitTest(StandinTestCase):
    def test_wm_quit_to_the_main_window(self):
        cases = [  # ini keys, ends, least ms from quit to exit
            ({}, True, 0),
            ({"quit": "ignore"}, False, 0),
            ({"quit_delay_ms": "600"}, True, 590),
        ]
        for ini, ends, delay in cases:
            with self.subTest(**ini):
                s = self.start(delay_ms=0, **ini)
                self.assertEqual(self.wctl("post", MAIN, "WM_QUIT", 0, 0), (0, "ok"))
                quit_rec = s.log.wait("quit", "received")
                if ends:
                    self.assertEqual(s.proc.wait(5), 0)
                    self.assertGreaterEqual(s.log.last("exit").t - quit_rec.t, delay)
                    self.assertEqual(s.log.last("exit").fields, ["0"])
                else:
                    s.sync()  # the loop still runs
                    self.assertIsNone(s.proc.poll())
                    self.assertEqual(self.wctl("find", MAIN)[0], 0)
                self.stop(s)
                self.running.remove(s)

    def test_close_destroys_the_window_only(self):
        s = self.start(delay_ms=0)
        self.assertEqual(self.wctl("close", SUB), (0, "ok"))
        s.log.wait("destroyed", "sub")
        self.assertEqual(self.wctl("wait-gone", SUB, 2000)[0], 0)
        self.assertIsNone(s.proc.poll())


class ScreenTest(StandinTestCase):
    def test_inner_window_paints_green_over_the_blue_main_window(self):
        s = self.start(delay_ms=0, rect="200,150,400,300")
        # Points of the inner window outside the welcome panel, the panel, and beyond.
        frame = [(201, 151), (599, 449), (300, 200), (500, 420)]
        panel = [(400, 300), (320, 240)]
        outside = [(199, 151), (600, 300), (400, 449 + 2)]
        shot = s.dir / "shot.png"

        def colours_are(inner, centre):
            img = self.desktop.grab(shot)
            return (all(img.pixel(*p) == inner for p in frame)
                    and all(img.pixel(*p) == centre for p in panel)
                    and not any(img.pixel(*p) in (GREEN, BLUE) for p in outside))

        h.wait_for(lambda: colours_are(GREEN, WHITE), 3, interval=0.05,
                   message="green inner window with the white welcome panel")
        s.command("destroy sub")
        h.wait_for(lambda: colours_are(BLUE, BLUE), 3, interval=0.05,
                   message="blue main window once the inner one is gone")


class Build32Test(StandinTestCase):
    def test_32_bit_standin_runs_in_the_same_prefix(self):
        try:
            exe = h.find_exe("standin.exe", h.MACHINE_X86)
        except FileNotFoundError:
            self.skipTest("no 32-bit standin.exe built")
        s = self.start(exe=exe, delay_ms=0)
        self.wctl("send", SUB, "WM_KEYDOWN", 65, -1)
        self.assertEqual(s.log.last("msg").fields, ["sub", "keydown", "wparam=65", "lparam=-1"])
        self.wctl("post", MAIN, "WM_QUIT", 0, 0)
        self.assertEqual(s.proc.wait(5), 0)


if __name__ == "__main__":
    unittest.main()
