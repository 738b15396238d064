"""velto.exe under Wine, started from a VELTO.INI saved in UTF-8 (with and without its byte-order
mark) or UTF-16 whose Path is a folder named in letters beyond ASCII, some outside the system's
ANSI code page: the stand-in starts in that folder (its log is there) and the overlay finds its
windows, one of them by a class name with such a letter, and attaches (the Escape reaches the
inner window). The same for a file of 2 MiB, comment lines ahead of the section; and one past
16 MiB is not read: one box says so, and velto starts with every default.
"""

import unittest

import harness as h
from velto_run import OVERLAY, TITLE, Run, VeltoTestCase, start_module_desktop, stop_module_desktop

# STANDIN.INI is written in Latin-1, where this letter is the byte both Western and Central
# European code pages give it.
SUB_CLASS = "CDP_FIELD_WND_Straße"

INI = "[GARMIN]\r\nPath={Path}\r\nCommand={Command}\r\nSub Garmin Window={Sub}\r\n"
MIB = 1 << 20
TOO_LARGE = "VELTO.INI is larger than 16 MB and was not read. velto starts with the default settings."


def padded(text, size):
    """Comment lines ahead of text, to about size bytes."""
    line = "; only here to make the file large, nothing in it is read\r\n"
    return line * (size // len(line)) + text


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


class SettingsEncodingTest(VeltoTestCase):
    def launch(self, folder, encoding, unicode=False):
        run = Run(self, {"Sub": SUB_CLASS}, standin_ini={"sub_class": SUB_CLASS, "unicode": int(unicode)},
                  ini_text=INI, ini_encoding=encoding, nav_folder=folder).attached()
        window = run.log.wait("window", "sub")
        self.assertEqual(window["class"], SUB_CLASS, run.log.text())
        self.assertEqual(window["unicode"], str(int(unicode)))

    def test_utf8_without_its_mark(self):
        self.launch("Navigation Müller", "utf-8")

    def test_utf8_with_its_mark_and_letters_no_ansi_page_has(self):
        self.launch("Łódź ナビ", "utf-8-sig")

    def test_utf16_in_japanese(self):
        self.launch("ナビ 地図", "utf-16", unicode=True)

    def test_utf8_with_its_mark_in_a_file_of_2_mib(self):
        run = Run(self, {"Sub": SUB_CLASS}, standin_ini={"sub_class": SUB_CLASS},
                  ini_text=padded(INI, 2 * MIB), ini_encoding="utf-8-sig", nav_folder="Müller")
        self.assertGreater((run.dir / "VELTO.INI").stat().st_size, 2 * MIB - 100)
        run.attached()  # the stand-in's log is in the folder Müller
        self.assertEqual(run.log.wait("window", "sub")["class"], SUB_CLASS, run.log.text())
        self.assertEqual(self.wctl("nobox", TITLE, 0), (0, "none"))

    def test_a_file_past_16_mib_is_not_read_and_velto_starts_with_the_defaults(self):
        # The stand-in runs already with every default, so that velto finds it: none of the
        # file's settings may reach it.
        nav = self.desktop.work_dir(f"{__name__}-nav")
        h.write_standin_ini(nav, delay_ms=0)
        self.extra.append(self.desktop.run(h.find_exe("standin.exe"), nav))
        log = h.StandinLog(nav / "standin.log")
        log.wait("window", "sub")
        text = "[GARMIN]\r\nPath={Path}\r\nCommand={Command}\r\nWindow left=30\r\nWindow top=20\r\n"
        run = Run(self, ini_text=padded(text, 16 * MIB + 4096), ini_encoding="utf-8-sig")
        self.assertGreater((run.dir / "VELTO.INI").stat().st_size, 16 * MIB)
        self.assertEqual(self.wctl("box", TITLE, "--ok"), (0, f"text={TOO_LARGE}"))
        log.wait("msg", "sub", "keyup", timeout=10)
        self.assertEqual(log.last("rect", "main").fields[1:], ["0", "0", "800", "450"], log.text())
        run.wait_overlay(rect=(2, 2, 36, 36), client=(32, 32))
        self.assertEqual(self.wctl("nobox", TITLE, 500), (0, "none"), "one box only")
        self.assertEqual(run.log.records("start"), [], "nothing launched in the file's Path")
        self.assertEqual(self.wctl("close", OVERLAY), (0, "ok"))
        log.wait("exit", timeout=5)
        self.assertExitsWith(run, 0, 5)


if __name__ == "__main__":
    unittest.main()
