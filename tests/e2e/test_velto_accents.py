"""velto.exe under Wine with long presses (Accent delay) and gaps that press the nearest key
(Keyboard gaps=nearest): a French, a Spanish and a Danish town name typed with real presses,
slides and lifts through xdotool, into an ANSI stand-in (in the system's ANSI code page) and into
one whose classes are registered wide (as UTF-16); and a tap in the hidden Tab slot left of Q
that types q and never reaches the navigation program. A picture of a row of forms is kept in
the test's folder (docs/ has it for the README).
"""

import unittest

import harness as h

from velto_geometry import Key
from velto_run import Run, VeltoTestCase, distance, start_module_desktop, stop_module_desktop, triples

SHIFT = "Shift L"
# Taps that do not take the foreground: nothing moves the focus between the press and the lift
# (one test keeps the default, where the tracking hands the foreground back during the hold).
ACCENTS = {"Accent delay": 500, "Activate on tap": 0}

# The forms of each letter, in the row's order (what the keyboard offers; lower case).
FORMS = {"a": "àáâäæãåā", "e": "éèêëēėę", "i": "îïíìįī"}

# Per town: its name in ASCII (for the test's name), the layout and its steps, each a key named by the us caption at that place
# (velto_geometry names keys so), SHIFT before a capital, or (key, form) for a long press that
# slides onto that form of the key's letter; then the text it types.
TOWNS = {
    "Nîmes": ("Nimes", "fr", [SHIFT, "N", ("I", 0), ";", "E", "S"]),  # fr: M where us has ;
    "Cádiz": ("Cadiz", "es", [SHIFT, "C", ("A", 1), "D", "I", "Z"]),
    "Allé": ("Alle", "da", [SHIFT, "A", "L", "L", ("E", 0)]),
}


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


def accent_row(g, key, count):
    """Where the keyboard shows count forms for key: each the key's size, the first above it, the
    rest to its right, shifted left at the keyboard's right edge, below where there is no room
    above inside the keyboard."""
    kx, ky = g.keyboard
    kw, _ = g.keyboard_size
    left = key.left
    if left + count * key.width > kx + kw:
        left = kx + kw - count * key.width
    left = max(left, kx)
    top = key.top - key.height
    if top < ky:
        top = key.top + key.height
    return [Key(f"form {i}", 0, 0, left + i * key.width, top, key.width, key.height) for i in range(count)]


def changed(before, after, key):
    """How many sampled pixels of key's rectangle differ between two screenshots."""
    return sum(1 for x in range(key.left + 3, key.right - 3, 3) for y in range(key.top + 3, key.bottom - 3, 3)
               if distance(before.pixel(x, y), after.pixel(x, y)) > 60)


class AccentTest(VeltoTestCase):
    def long_press(self, run, g, name, form, letter, shot=None):
        """Presses the key, waits until its row of forms shows on the screen, slides onto the form
        and lifts there; waits for the key's three messages."""
        key = g.key(name)
        row = accent_row(g, key, len(FORMS[letter]))
        before_shot = self.desktop.grab(run.dir / "before-press.png")
        before = len(run.messages())
        run.wait_reachable(key.centre())
        self.desktop.press(*key.centre())
        try:
            h.wait_for(lambda: changed(before_shot, self.desktop.grab(run.dir / "pressed.png"), row[0]) > 10, 5,
                       interval=0.05, message=f"no row of forms over {name} at {row[0]}")
            if shot is not None:
                self.desktop.grab(shot)
            self.desktop.move(*row[form].centre())
        finally:
            self.desktop.release()
        h.wait_for(lambda: len(run.messages()) >= before + 3, 5,
                   message=f"the long press of {name} sent nothing:\n{run.log.text()}")

    def type_town(self, town, unicode, activate=False):
        _, layout, steps = TOWNS[town]
        settings = dict(ACCENTS, **{"Keyboard layout": layout})
        if activate:  # each tap and press takes the foreground, and the tracking hands it back
            del settings["Activate on tap"]
        run = Run(self, settings,
                  standin_ini={"unicode": int(unicode)}).attached()
        acp = int(run.log.wait("start")["acp"])
        g = run.unfold()
        before = len(run.messages())
        codes = []
        letters = iter(town)
        for step in steps:
            if step == SHIFT:
                run.tap(g, SHIFT)
                codes.append(0)
                continue
            ch = next(letters)
            if isinstance(step, tuple):
                name, form = step
                base = {"î": "i", "á": "a", "é": "e"}[ch]
                self.assertEqual(FORMS[base][form], ch)
                shot = run.dir / f"accents-{layout}.png"
                self.long_press(run, g, name, form, base, shot)
            else:
                run.tap(g, step)
            codes.append(ord(ch))
        want = [c if unicode or c < 0x80 else chr(c).encode(f"cp{acp}")[0] for c in codes]
        h.wait_for(lambda: len(run.messages(before)) >= 3 * len(codes), 5)
        chars = [code for kind, code, _ in run.messages(before) if kind == "char"]
        self.assertEqual(chars, want, run.log.text())


for _town in TOWNS:
    for _unicode in (False, True):
        def _test(self, town=_town, unicode=_unicode):
            self.type_town(town, unicode)
        _test.__name__ = (f"test_{TOWNS[_town][1]}_long_presses_type_{TOWNS[_town][0]}"
                          f"_into_{'a_unicode' if _unicode else 'an_ansi'}_window")
        setattr(AccentTest, _test.__name__, _test)


def test_da_long_presses_type_Alle_with_taps_that_take_the_foreground(self):
    """The foreground goes back to the inner window during the hold: the press, the slide and
    the lift still reach the overlay."""
    self.type_town("Allé", False, activate=True)


AccentTest.test_da_long_presses_type_Alle_with_taps_that_take_the_foreground = \
    test_da_long_presses_type_Alle_with_taps_that_take_the_foreground


class GapsTest(VeltoTestCase):
    def tab_slot_tap(self, gaps):
        """Taps the hidden Tab slot 5 pixels left of Q, at Q's height. Returns the key messages
        and the clicks that reached the navigation program."""
        run = Run(self, {"Keyboard gaps": gaps, "Activate on tap": 0}).attached()
        g = run.unfold()
        q = g.key("Q")
        point = (q.left - 5, q.top + q.height // 2)
        self.assertTrue(g.key("Tab").left <= point[0] < g.key("Tab").right)
        before, clicks = len(run.messages()), len(run.log.records("click"))
        self.desktop.click(*point)
        return run, before, clicks

    def test_nearest_a_tap_in_the_hidden_tab_slot_types_q_and_reaches_nothing_beneath(self):
        run, before, clicks = self.tab_slot_tap("nearest")
        h.wait_for(lambda: len(run.messages(before)) >= 3, 5, message=run.log.text())
        self.assertEqual(run.messages(before), triples([ord("q")]))
        self.assertEqual(len(run.log.records("click")), clicks, run.log.text())

    def test_through_the_same_tap_reaches_the_navigation_program(self):
        run, before, clicks = self.tab_slot_tap("through")
        h.wait_for(lambda: len(run.log.records("click")) >= clicks + 2, 5, message=run.log.text())
        self.assertEqual(run.messages(before), [])


if __name__ == "__main__":
    unittest.main()
