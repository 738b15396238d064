"""velto.exe under Wine, started from a VELTO.INI saved in UTF-8 (with and without its byte-order
mark) or UTF-16 whose Path is a folder named in letters beyond ASCII, some outside the system's
ANSI code page: the stand-in starts in that folder (its log is there) and the overlay finds its
windows, one of them by a class name with such a letter, and attaches (the Escape reaches the
inner window).
"""

import unittest

from velto_run import Run, VeltoTestCase, start_module_desktop, stop_module_desktop

# STANDIN.INI is written in Latin-1, where this letter is the byte both Western and Central
# European code pages give it.
SUB_CLASS = "CDP_FIELD_WND_Straße"

INI = "[GARMIN]\r\nPath={Path}\r\nCommand={Command}\r\nSub Garmin Window={Sub}\r\n"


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


if __name__ == "__main__":
    unittest.main()
