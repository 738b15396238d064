"""velto.exe under Wine over a stand-in whose inner window is Windows' own edit control (a
superclass of EDIT under the inner class, standin inner=edit), the caret before "abc": what the
edit control makes of each key's messages. With Key codes=virtual the key-downs are the keys'
(VK_OEM_PERIOD for "."), so typing "x." keeps every character; with the default the "."'s
key-down is the character's code, 0x2E, which is VK_DELETE, and the edit control deletes the
character after the caret before it inserts the ".", as it does for any program built on it.
"""

import unittest

import harness as h

from velto_run import Run, VeltoTestCase, start_module_desktop, stop_module_desktop

WHITE = (255, 255, 255)  # what the edit control paints around its text
VK_OEM_PERIOD, VK_DELETE = 0xBE, 0x2E


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


class EditControlTest(VeltoTestCase):
    def type_into_edit(self, key_codes, unicode=False):
        """Types x and . into the edit control, caret before "abc". Returns the run, the key
        messages of the two keys and the edit control's text and caret after the last."""
        settings = {} if key_codes is None else {"Key codes": key_codes}
        run = Run(self, settings, standin_ini={"inner": "edit", "edit_text": "abc", "welcome": 0,
                                               "unicode": int(unicode)}).attached()
        first = run.log.records("text", "sub")[0]
        self.assertEqual((first["value"], first["caret"]), ("abc", "0"), run.log.text())
        g = run.unfold(under=WHITE)
        before = len(run.messages())
        run.tap(g, "X")
        run.tap(g, ".")
        h.wait_for(lambda: len(run.messages(before)) >= 6, 5, message=run.log.text())
        last = run.log.last("text", "sub")
        return run, run.messages(before), last["value"], int(last["caret"])

    def check_virtual(self, unicode):
        run, msgs, text, caret = self.type_into_edit("virtual", unicode)
        self.assertEqual((text, caret), ("x.abc", 2), run.log.text())
        down, char, up = msgs[3:6]
        self.assertEqual(down[:2], ("keydown", VK_OEM_PERIOD), msgs)
        self.assertEqual(char[:2], ("char", ord(".")), msgs)
        self.assertEqual(up[:2], ("keyup", VK_OEM_PERIOD), msgs)
        # A physical keyboard's lParam: repeat count 1, the key's scan code, the key-up's
        # previous-state and transition bits; the character with the key-down's.
        # Wine takes the US layout from Xvfb's keymap: "." is the key at scan code 0x34.
        scan = 0x34
        self.assertEqual(down[2], 1 | scan << 16, msgs)
        self.assertEqual(char[2], down[2], msgs)
        self.assertEqual(up[2] & 0xFFFFFFFF, 0xC0000000 | down[2], msgs)

    def test_virtual_key_codes_keep_every_character_in_an_ansi_edit_control(self):
        self.check_virtual(False)

    def test_virtual_key_codes_keep_every_character_in_a_unicode_edit_control(self):
        self.check_virtual(True)

    def test_the_default_sends_the_characters_code_and_the_edit_control_deletes_on_the_dot(self):
        run, msgs, text, caret = self.type_into_edit(None)
        self.assertEqual(msgs[3:6], [("keydown", VK_DELETE, 0), ("char", ord("."), 0), ("keyup", VK_DELETE, 0)])
        # x inserted, then VK_DELETE took the a after the caret, then the . went in.
        self.assertEqual((text, caret), ("x.bc", 2), run.log.text())


if __name__ == "__main__":
    unittest.main()
