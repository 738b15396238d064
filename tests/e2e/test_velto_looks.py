"""The keyboard's looks under Wine, measured on the screen: with the stand-in painting plain
white, black, mid-grey and a busy map under the unfolded keyboard, the contrast of every key's
caption against its face (caption_contrast says how it is read) and, over black, the share of
bright pixels. Each look must meet its goals; the standard look must be the look without the
setting, pixel for pixel. The figures are printed as they are measured.
"""

import unittest

import caption_contrast as cc
from velto_run import Run, VeltoTestCase, start_module_desktop, stop_module_desktop

# Each look's measurement unfolds once and shows four backgrounds.
NIGHT_MIN, NIGHT_BRIGHT, SUNLIGHT_MIN = 4.5, 0.05, 7.0


def setUpModule():
    start_module_desktop(__name__)


def tearDownModule():
    stop_module_desktop(__name__)


class LookTest(VeltoTestCase):
    TIME_LIMIT = 60

    def measure(self, look):
        ini = {} if look is None else {"Keyboard look": look}
        # The dimmed ball of the night look is not the red that attached() looks for.
        run = Run(self, ini).attached(ball=look != "night")
        g = run.unfold()
        figures = cc.measure(run, g)
        print("\n  " + "\n  ".join(cc.table({look or "(absent)": figures})), flush=True)
        # Every key but the space bar has a caption to measure.
        captioned = {k.name for k in g.visible_keys()} - {"Space"}
        for background in cc.BACKGROUNDS:
            self.assertEqual(set(figures[background]["keys"]), captioned, background)
        return figures

    def test_night_reads_at_least_4_5_to_1_everywhere_and_leaves_black_almost_dark(self):
        figures = self.measure("night")
        for background in cc.BACKGROUNDS:
            with self.subTest(background):
                f = figures[background]
                self.assertGreaterEqual(f["min"], NIGHT_MIN, f"{f['worst']}: {f['min']:.2f}:1")
        self.assertLessEqual(figures["black"]["bright_share"], NIGHT_BRIGHT)

    def test_sunlight_reads_at_least_7_to_1_everywhere_the_busy_map_included(self):
        figures = self.measure("sunlight")
        for background in cc.BACKGROUNDS:
            with self.subTest(background):
                f = figures[background]
                self.assertGreaterEqual(f["min"], SUNLIGHT_MIN, f"{f['worst']}: {f['min']:.2f}:1")

    def test_standard_is_measured_as_it_is(self):
        self.measure("standard")

    def test_standard_is_the_look_without_the_setting_pixel_for_pixel(self):
        shown = {}
        for look in (None, "standard", "no such look"):
            with self.one_run(velto_ini={} if look is None else {"Keyboard look": look}) as run:
                run.attached()
                run.unfold()
                cc.show_background(run, "map")
                rect = run.rect()
                img = cc.settled(self.desktop, run.dir / "overlay.png", rect)
                shown[look] = (rect, cc.region(img, rect))
        rect, without = shown[None]
        for look in ("standard", "no such look"):
            with self.subTest(look):
                self.assertEqual(shown[look][0], rect)
                self.assertTrue(shown[look][1] == without, "the overlay's pixels differ")

if __name__ == "__main__":
    unittest.main()
