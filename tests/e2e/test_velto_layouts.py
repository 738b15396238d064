"""velto.exe under Wine with each Keyboard layout: real taps on a country's letters, one of them
after Shift, reach the stand-in's inner window as those letters, into an ANSI stand-in (in the
system's ANSI code page) and into one whose classes are registered wide (as UTF-16). A picture of
each unfolded keyboard is kept in the test's folder (docs/ has them for the README).
"""

import re
import unittest

import harness as h

from velto_run import Run, VeltoTestCase, start_module_desktop, stop_module_desktop, triples

SHIFT = "Shift L"

# Per layout: the keys tapped, by the described key set's caption at that place (velto_geometry
# names keys so), and the characters they type; SHIFT before a key makes it a capital. Every
# special letter of the layout, and the letters a country moves.
CASES = {
    "us": ([SHIFT, "Q", "[", ";"], "Q[;"),
    # An Austrian house number, 12/3: the slash on Shift 7; `< >` after ß.
    "de": ([SHIFT, "'", ";", "[", "-", "Y", "Z", "1", "2", SHIFT, "7", "3", "=", SHIFT, "="], "Äöüßzy12/3<>"),
    "fr": ([SHIFT, "[", "]", "\\", "'", "/", "Q", "A", ";", ",", ".", SHIFT, "."], "Éèçùàaqm;:/"),
    "es": ([SHIFT, ";", ";", "N", "'", SHIFT, "'"], "Ññn<>"),
    "sv": ([SHIFT, "[", "'", ";"], "Åäö"),
    "da": (["[", ";", SHIFT, "'"], "åæØ"),
    # Ø before Æ.
    "no": (["[", ";", SHIFT, "'", SHIFT, "7"], "åøÆ/"),
    # è shifts to é; ì, ù, ò, à where the Italian keyboard has them.
    "it": (["[", SHIFT, "[", "=", "\\", ";", "'"], "èéìùòà"),
    "pt": ([SHIFT, "]", "\\", ";", "'", SHIFT, "'", "="], "Ãõçºª«"),
}



def layout_names():
    """The values of Keyboard layout, as the key sets' rows in keyboard/KeyTables.h name them."""
    tables = (h.REPO / "keyboard" / "KeyTables.h").read_text(encoding="utf-8")
    return re.findall(r'\.SettingName = "([^"]+)"', tables)


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


def expected(text, shifts, unicode, acp):
    """The key messages the inner window takes: key-down and key-up carry the character's code,
    the character message the code to a wide window and the code page's byte to an ANSI one;
    each Shift tap sends its NUL triple first."""
    out = []
    for ch, shifted in zip(text, shifts):
        if shifted:
            out += triples([0])
        code = ord(ch)
        byte = code if unicode else ch.encode(f"cp{acp}")[0]
        out += [("keydown", code, 0), ("char", byte, 0), ("keyup", code, 0)]
    return out


class LayoutTypingTest(VeltoTestCase):
    def type_word(self, layout, unicode):
        keys, text = CASES[layout]
        run = Run(self, {"Keyboard layout": layout}, standin_ini={"unicode": int(unicode)}).attached()
        self.assertEqual(run.log.wait("window", "sub")["unicode"], str(int(unicode)))
        acp = int(run.log.wait("start")["acp"])
        g = run.unfold()
        before = len(run.messages())
        shifts = []
        shifted = False
        for key in keys:
            run.tap(g, key)
            if key == SHIFT:
                shifted = True
            else:
                shifts.append(shifted)
                shifted = False
        h.wait_for(lambda: len(run.messages(before)) >= len(expected(text, shifts, unicode, acp)), 5)
        self.assertEqual(run.messages(before), expected(text, shifts, unicode, acp), run.log.text())
        if not unicode:
            self.desktop.grab(run.dir / f"keyboard-{layout}.png")


# One test per layout and kind of window, each in a folder of its own.
for _layout in CASES:
    for _unicode in (False, True):
        def _test(self, layout=_layout, unicode=_unicode):
            self.type_word(layout, unicode)
        _test.__name__ = f"test_{_layout}_types_its_letters_into_{'a_unicode' if _unicode else 'an_ansi'}_window"
        setattr(LayoutTypingTest, _test.__name__, _test)


if __name__ == "__main__":
    unittest.main()


class LayoutNamesTest(unittest.TestCase):
    def test_every_layout_of_the_key_sets_has_its_case(self):
        names = layout_names()
        self.assertTrue(names, "no SettingName in keyboard/KeyTables.h")
        self.assertEqual(sorted(CASES), sorted(names))
