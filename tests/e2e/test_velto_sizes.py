"""velto.exe under Wine with Keyboard scale and Keyboard keys. Wine 8 grants no per-monitor
awareness and reports the system DPI for every monitor, read at each program's start from
HKCU\\Control Panel\\Desktop LogPixels: the system-DPI path is the one checked here.

- At 144 DPI with Keyboard scale=auto the folded overlay's client is 48 pixels square, the ball
  in it larger, and the captions half as high again as at 96 DPI.
- At 96 DPI auto and the default draw the same pixels, folded and unfolded.
- With Keyboard keys=large, every letter and digit is typed by a tap at its key's centre, into an
  ANSI stand-in and into a wide one; 123 and ABC send nothing.
Pictures of both large pages and of a scaled keyboard are kept in the tests' folders (docs/ has
them for the README).
"""

import subprocess
import unittest

import harness as h

from velto_geometry import LARGE_DIGITS, LARGE_LETTERS, LargeGeometry
from velto_run import GREEN, Run, VeltoTestCase, distance, start_module_desktop, stop_module_desktop, triples

DESKTOP_KEY = r"HKCU\Control Panel\Desktop"


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    try:
        set_dpi(None)
    finally:
        stop_module_desktop(__name__)


def set_dpi(dpi):
    """The system DPI of the programs started from now on (None: Wine's own, 96)."""
    from velto_run import MODULE_DESKTOPS
    desktop = MODULE_DESKTOPS.get(__name__)
    if desktop is None or not desktop.state:
        return
    if dpi is None:
        args = ["reg", "delete", DESKTOP_KEY, "/v", "LogPixels", "/f"]
    else:
        args = ["reg", "add", DESKTOP_KEY, "/v", "LogPixels", "/t", "REG_DWORD", "/d", str(dpi), "/f"]
    subprocess.run(["setarch", "-R", desktop.state["WINE64"], *args], env=desktop.env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   check=dpi is not None, timeout=60)


def dark_rows(image, key, inset):
    """How many pixel rows inside key (inset from its edges) hold caption pixels: dark ones."""
    rows = 0
    for y in range(key.top + inset, key.bottom - inset):
        if any(sum(image.pixel(x, y)) < 200 for x in range(key.left + inset, key.right - inset)):
            rows += 1
    return rows


def red_span(image, left, top, size):
    """The width of the ball's red pixels in the size by size square at (left, top)."""
    xs = [x for y in range(top, top + size) for x in range(left, left + size)
          if (lambda p: p[0] > p[1] + 60 and p[0] > p[2] + 60)(image.pixel(x, y))]
    return (max(xs) - min(xs) + 1) if xs else 0


class SizesTest(VeltoTestCase):
    TIME_LIMIT = 60

    def setUp(self):
        super().setUp()
        self.addCleanup(set_dpi, None)

    def run_at(self, dpi, scale):
        """A run at that system DPI, over a navigation window of 800 by 450 screen pixels.
        Wine 8 divides the size another program's MoveWindow gives a window by the system
        scale (measured: 800 by 450 at 144 DPI makes 533 by 300 on the screen, whether the
        stand-in is aware of DPI or not, and GetWindowRect then reads 533 by 300), so the
        configured size is multiplied by it; Windows takes the size in the caller's pixels."""
        set_dpi(dpi)
        ini = {"Keyboard scale": scale, "Window width": 800 * dpi // 96, "Window height": 450 * dpi // 96}
        return self.one_run(velto_ini=ini, standin_ini={"dpi_aware": 1})

    def wait_folded(self, run, side):
        """Attached and anchored: at the main window's corner + 2, as large as the scale makes
        it, the ball drawn."""
        run.log.wait("msg", "sub", "keyup", timeout=10)
        run.log.wait("rect", "main")
        left, top = map(int, run.log.last("rect", "main").fields[1:3])
        run.wait_overlay(rect=(left + 2, top + 2, left + 4 + side, top + 4 + side))
        # The ball's middle, wherever its scale puts it, is red.
        def ball():
            left, top, _, _ = run.rect()
            r, g, _ = self.desktop.grab(run.dir / "ball.png").pixel(left + 1 + side // 2, top + 1 + side // 2)
            return r > g + 60
        h.wait_for(ball, 3, interval=0.05, message="no ball")

    def caption_rows(self, run, g, name):
        shot = self.desktop.grab(run.dir / f"unfolded-{name}.png")
        return dark_rows(shot, g.key(name), 5)

    def test_at_144_dpi_auto_draws_a_48_pixel_ball_and_captions_half_as_high_again(self):
        heights = {}
        for dpi, scale in ((96, "100"), (144, "auto")):
            with self.run_at(dpi, scale) as run:
                side = 48 if dpi == 144 else 32
                self.wait_folded(run, side)
                self.assertEqual(run.client(), (side, side))
                left, top, _, _ = run.rect()
                ball = red_span(self.desktop.grab(run.dir / "folded.png"), left + 1, top + 1, side)
                if dpi == 144:
                    self.assertGreater(ball, 38, "the ball drawn 1.5 times as large")
                else:
                    self.assertLess(ball, 31)
                g = run.unfold()
                heights[dpi] = sum(self.caption_rows(run, g, k) for k in ("E", "H", "B")) / 3
                if dpi == 144:
                    self.desktop.grab(run.dir / "keyboard-scaled.png")
        ratio = heights[144] / heights[96]
        self.assertTrue(1.35 <= ratio <= 1.65, f"captions {heights}: {ratio:.2f} times as high")

    def test_at_96_dpi_auto_draws_the_same_pixels_as_the_default(self):
        shots = {}
        for scale in ("100", "auto"):
            with self.run_at(96, scale) as run:
                self.wait_folded(run, 32)
                left, top, right, bottom = run.rect()
                folded = self.desktop.grab(run.dir / "folded.png")
                small = [folded.pixel(x, y) for y in range(top, bottom) for x in range(left, right)]
                g = run.unfold()
                left, top, right, bottom = run.rect()
                shot = self.desktop.grab(run.dir / "unfolded.png")
                shots[scale] = (small, (left, top, right, bottom),
                                [shot.pixel(x, y) for y in range(top, bottom, 2) for x in range(left, right)])
        self.assertEqual(shots["auto"][1], shots["100"][1])
        self.assertTrue(shots["auto"][0] == shots["100"][0], "the folded ball differs")
        self.assertTrue(shots["auto"][2] == shots["100"][2], "the unfolded keyboard differs")


def large_taps(layout):
    """(key name, digit page, character typed) of every letter and digit, in the order tapped."""
    letters = "".join(LARGE_LETTERS.get(layout, LARGE_LETTERS["other"]))
    return [(ch, False, ch) for ch in letters] + [(ch, True, ch) for ch in LARGE_DIGITS[0]]


class LargeKeysTest(VeltoTestCase):
    TIME_LIMIT = 90

    def unfold(self, run, g):
        """The ball's tap, then the large keyboard on the screen: the left edge of its Backspace."""
        run.click_and_settle(g.ball_centre(), run.corrected)
        run.wait_overlay(client=g.client_size)
        backspace = g.key("Backspace")
        h.wait_for(lambda: distance(self.desktop.grab(run.dir / "unfolding.png").pixel(
            backspace.left, backspace.top + 5), GREEN) > 40, 5, interval=0.05,
            message="the keyboard never showed")

    def type_everything(self, layout, unicode):
        set_dpi(None)
        run = Run(self, {"Keyboard keys": "large", "Keyboard layout": layout, "Activate on tap": 0},
                  standin_ini={"unicode": int(unicode)}).attached()
        letters = LargeGeometry(*run.rect()[:2], 800, 450, layout)
        digits = LargeGeometry(*run.rect()[:2], 800, 450, layout, digits=True)
        self.unfold(run, letters)
        if not unicode:
            self.desktop.grab(run.dir / "keyboard-large-letters.png")
        before = len(run.messages())
        typed = []
        page_digits = False
        # The ball was tapped to unfold; typing begins on the letter page.
        for name, on_digits, ch in large_taps(layout):
            if on_digits and not page_digits:
                # 123 sends nothing: the next tap finds the digit page.
                count = len(run.messages())
                run.click_and_settle(letters.key("123").centre(), corrected=False)
                page_digits = True
                # What the tap sent is in before the next tap's messages: none.
                run.tap(digits, name, corrected=False)
                self.assertEqual(run.messages(count)[:3], triples([ord(ch)]), "123 sent something")
                typed.append(ord(ch))
                continue
            run.tap(digits if on_digits else letters, name, corrected=False)
            typed.append(ord(ch))
        if not unicode:
            self.desktop.grab(run.dir / "keyboard-large-digits.png")
        count = len(run.messages())
        run.click_and_settle(digits.key("ABC").centre(), corrected=False)
        run.tap(letters, "q" if layout != "fr" else "a", corrected=False)
        typed.append(ord("q" if layout != "fr" else "a"))
        self.assertEqual(len(run.messages()), count + 3, "ABC sent something")
        self.assertEqual(run.messages(before), triples(typed), run.log.text())


for _layout in ("us", "de", "fr"):
    for _unicode in (False, True):
        def _test(self, layout=_layout, unicode=_unicode):
            self.type_everything(layout, unicode)
        _test.__name__ = (f"test_{_layout}_types_every_letter_and_digit_into_"
                          f"{'a_unicode' if _unicode else 'an_ansi'}_window")
        setattr(LargeKeysTest, _test.__name__, _test)


if __name__ == "__main__":
    unittest.main()
